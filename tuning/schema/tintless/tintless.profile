# Family profile of the tintless correction tuning modules.
# Source path that log lines name; the namespace follows it.
source_dir api/generated/g_veldarium/
# After a failed member its structure's later scalars, list counts and string lengths log;
# enumerations, tables and pointer entries log only through their readers.
cascade lengths
# A block its entry cannot hold takes the allocation-failure path: the list reads as empty and
# the load goes on.
lists alloc
