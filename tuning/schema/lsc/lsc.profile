# Family profile of the lens-shading and golden-module lens-shading tuning modules (trigger-chain
# and trigger-tree layouts). Source path that log lines name; the namespace follows it.
source_dir api/generated/g_veldarium/
# After a failed member its structure's later scalars, list counts and string lengths log;
# enumerations and gain tables never log for themselves.
cascade lengths
# A list whose block cannot be had logs "Failed to allocate", reads as empty and the load goes on.
lists alloc
