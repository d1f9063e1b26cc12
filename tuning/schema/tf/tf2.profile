# Family profile of the temporal filter 2.x tuning modules.
# Source path that log lines name; the namespace follows it.
source_dir api/generated/g_veldarium/
# After a failed member its structure's later scalars and list counts log; tables and
# enumerations log only through their readers.
cascade counts
# Only a list block that was allocated is registered with the duplicate registry.
null_block skip
