# Family profile of the noise-reduction adjustment tuning modules (MRC, NR adjustment, NR mapping).
# Source path that log lines name; the namespace follows it.
source_dir api/generated/g_veldarium/
# After a failed member only its structure's later scalars and list counts log.
cascade counts
# Only a list block that was allocated is registered with the duplicate registry.
null_block skip
# Unload leaves list counts as loaded (the pointers end null, so the lists read as empty).
unload_counts keep
