# Family profile of the CVP 2.0, decompanding, demosaic and demux tuning modules.
# Source path that log lines name; the namespace follows it.
source_dir api/generated/g_veldarium/
# After a failed member only later scalars, counts and string lengths log.
cascade lengths
# A block that cannot be had leaves its list empty and the load goes on.
lists alloc
