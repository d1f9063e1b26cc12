# Family profile of the multi-frame, MFNR and ML-remosaic tuning modules (trigger-tree and chain
# layouts). Source path that log lines name; the namespace follows it.
source_dir api/generated/g_veldarium/
# After a failed member only its structure's later scalars and list counts log.
cascade counts
# A list whose block cannot be had logs "Failed to allocate", reads as empty and the load goes on.
lists alloc
