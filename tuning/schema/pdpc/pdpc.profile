# Family profile of the pixel-defect correction tuning modules.
# Source path that log lines name; the namespace follows it.
source_dir api/generated/g_veldarium/
# After a failed member its structure's later scalars, list counts and string lengths log;
# enumerations never log for themselves, only their reader does.
cascade lengths
# A list whose block cannot be had logs "Failed to allocate", reads as empty and the load goes on.
lists alloc
