# Family profile of the ICA 4 tuning modules: the ICA family's source path, with the load cascade
# of these versions.
source_dir api/generated/g_veldarium/
# After a failed member its structure's later scalars, array counts and string lengths log; an
# enumeration whose read fails leaves the cursor's own line only.
cascade lengths
# Unload leaves list counts as loaded (the pointers end null, so the lists read as empty).
unload_counts keep
