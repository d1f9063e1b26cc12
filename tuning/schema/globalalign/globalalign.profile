# Family profile of the global alignment tuning modules.
# Source path that log lines name; the namespace follows it.
source_dir api/generated/g_veldarium/
# After a failed member its structure's later scalars, list counts and string lengths log;
# enumerations never log for themselves, only their reader does.
cascade lengths
# Only a list block that was allocated is registered with the duplicate registry.
null_block skip
