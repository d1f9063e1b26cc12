# Family profile of the adaptive spatial filter tuning modules.
# Source path that log lines name; the namespace follows it.
source_dir api/generated/g_veldarium/
# After a failed member its structure's later scalars and list counts log; enumerations never log
# for themselves, only their reader does.
cascade counts
# A list whose block cannot be had, or whose count its entry cannot hold, logs "Failed to
# allocate", reads as empty and the load goes on.
lists alloc
