# Family profile of the white-balance element types and the AWB sub-module tuning modules.
# Source path that log lines name; the unit follows it.
source_dir api/generated/g_veldarium/
# After a failed member its structure's later scalars, list counts and string lengths log;
# enumerations never log for themselves, only their reader does.
cascade lengths
# A list whose block cannot be had logs "Failed to allocate", reads as empty and the load goes on.
lists alloc
# Enumeration readers take the value by reference.
enum_reader reference
