# Family profile of the white-balance element types and the AWB sub-module tuning modules.
# Source path that log lines name; the unit follows it.
source_dir api/generated/g_veldarium/
# After a failed member its structure's later scalars, list counts and string lengths log;
# enumerations never log for themselves, only their reader does.
cascade lengths
# Enumeration readers take the value by reference.
enum_reader reference
# Only a list block that was allocated is registered with the duplicate registry.
null_block skip
# Unload leaves list counts as loaded (the pointers end null, so the lists read as empty).
unload_counts keep
