# Family profile of the CVP 2.0, decompanding, demosaic and demux tuning modules.
# Source path that log lines name; the namespace follows it.
source_dir api/generated/g_veldarium/
# After a failed member only later scalars, counts and string lengths log.
cascade lengths
# Only a list block that was allocated is registered with the duplicate registry.
null_block skip
