# Family profile of the LRME tuning modules.
# Source path that log lines name; the namespace follows it.
source_dir api/generated/g_veldarium/
# After a failed member only its structure's later scalars log; an enumeration whose read fails
# leaves the cursor's own line only. Tree nodes say otherwise.
cascade plain
# Unload leaves list counts as loaded (the pointers end null, so the lists read as empty).
unload_counts keep
