# Family profile of the later AWB sub-algorithm tuning modules: after a failed member only the
# structure's later scalars and list counts log (strings, enumerations and arrays are skipped
# silently). Source path that log lines name; the namespace follows it.
source_dir api/generated/g_veldarium/
cascade counts
# Enumeration readers take the value by reference.
enum_reader reference
# Only a list block that was allocated is registered with the duplicate registry.
null_block skip
# Unload leaves list counts as loaded (the pointers end null, so the lists read as empty).
unload_counts keep
