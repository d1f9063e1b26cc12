# Family profile of the later AWB sub-algorithm tuning modules: after a failed member only the
# structure's later scalars and list counts log (strings, enumerations and arrays are skipped
# silently). Source path that log lines name; the namespace follows it.
source_dir api/generated/g_veldarium/
cascade counts
# A list whose block cannot be had logs "Failed to allocate"; a list of structures reads as empty
# and the load goes on, a list of values fails the load.
lists alloc
# Enumeration readers take the value by reference.
enum_reader reference
