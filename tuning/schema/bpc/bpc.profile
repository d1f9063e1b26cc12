# Family profile of the bad-pixel correction tuning modules (BPC with ABF 4.1, BPC with BCC 5.0).
# Each section nested in a module's record begins with a zero word of its own (`reserved`),
# not in the file and without a text name.
# Source path that log lines name; the namespace follows it.
source_dir api/generated/g_veldarium/
# After a failed member only later scalars and enumerations log; tree nodes say otherwise.
cascade scalars
# Only a list block that was allocated is registered with the duplicate registry.
null_block skip
