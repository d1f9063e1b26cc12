# Family profile of the extended-exposure element types and modules.
# Source path that log lines name; the unit follows it.
source_dir api/generated/g_veldarium/
# After a failed member later scalars, string lengths and list counts log; enumerations never
# log, not even for their own failed read.
cascade lengths
# Enumeration readers take the value by reference.
enum_reader reference
# Only a list block that was allocated is registered with the duplicate registry.
null_block skip
