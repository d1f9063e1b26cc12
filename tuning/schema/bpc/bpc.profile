# Family profile of the chain and tree layouts of these tuning modules.
# Source path that log lines name; the namespace follows it.
source_dir api/generated/g_veldarium/
# After a failed member only later scalars and enumerations log; tree nodes say otherwise.
cascade scalars
# A block that cannot be had leaves its list empty and the load goes on.
lists alloc
