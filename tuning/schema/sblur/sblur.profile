# Family profile of the synthetic blur tuning module.
# Source path that log lines name; the namespace follows it.
source_dir api/generated/g_veldarium/
# After a failed member its structure's later scalars and list counts log; enumerations, nested
# structures and tables never log for themselves after a failure.
cascade counts
# Only a list block that was allocated is registered with the duplicate registry.
null_block skip
