# Family profile of the AWB sub-algorithm tuning modules (plain records built on the white-balance
# element types). Source path that log lines name; the namespace follows it.
source_dir api/generated/g_veldarium/
# After a failed member its structure's later scalars, enumerations and list counts log.
cascade direct
# Enumeration readers take the value by reference.
enum_reader reference
# Only a list block that was allocated is registered with the duplicate registry.
null_block skip
