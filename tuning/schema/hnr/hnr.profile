# Family profile of the HNR noise-reduction and HME motion-estimation tuning modules.
# Source path that log lines name; the namespace follows it.
source_dir api/generated/g_veldarium/
# After a failed member its structure's later scalars, array counts and string lengths log; an
# enumeration whose read fails leaves the cursor's own line only.
cascade lengths
# Unload leaves list counts as loaded (the pointers end null, so the lists read as empty).
unload_counts keep
