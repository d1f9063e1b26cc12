# Family profile of the pixel-defect correction tuning modules.
# Source path that log lines name; the namespace follows it.
source_dir api/generated/g_veldarium/
# After a failed member its structure's later scalars, list counts and string lengths log;
# enumerations never log for themselves, only their reader does.
cascade lengths
# Only a list block that was allocated is registered with the duplicate registry.
null_block skip
# Unload leaves list counts as loaded (the pointers end null, so the lists read as empty).
unload_counts keep
