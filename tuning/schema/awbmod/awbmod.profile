# Family profile of the AWB sub-algorithm tuning modules (plain records built on the white-balance
# element types). Source path that log lines name; the namespace follows it.
source_dir api/generated/g_veldarium/
# After a failed member its structure's later scalars, list counts and string lengths log;
# enumerations log only through their reader.
cascade lengths
# A list whose block cannot be had logs "Failed to allocate", reads as empty and the load goes on.
lists alloc
# Enumeration readers take the value by reference.
enum_reader reference
