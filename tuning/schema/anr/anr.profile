# Family profile of the ANR tuning modules.
# Source path that log lines name; the namespace follows it.
source_dir api/generated/g_veldarium/
# After a failed member only later scalars and enumerations log; pass records, control methods
# and tree nodes say otherwise.
cascade scalars
