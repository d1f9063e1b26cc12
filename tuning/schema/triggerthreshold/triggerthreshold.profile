# Family profile of the trigger threshold list tuning module.
# Source path that log lines name; the namespace follows it.
source_dir api/generated/g_veldarium/
# After a failed member every later 4-byte word of its structure logs (scalars, enumerations,
# list counts, string lengths); an enumeration whose own read fails leaves the cursor's line only,
# and fixed tables never log for themselves.
cascade words
# Only a list block that was allocated is registered with the duplicate registry.
null_block skip
