# Family profile of the LDC tuning modules.
# Source path that log lines name; the namespace follows it.
source_dir api/generated/g_veldarium/
# After a failed member only later scalars and enumerations log; tree nodes say otherwise.
cascade scalars
