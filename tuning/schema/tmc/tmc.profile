# Family profile of the tone-mapping control tuning modules.
# Source path that log lines name; the namespace follows it.
source_dir api/generated/g_veldarium/
# After a failed member its structure's later scalars, list counts, string lengths and presence
# words log; enumerations, tables and pointer entries log only through their readers.
cascade lengths
# Unload leaves list counts as loaded (the pointers end null, so the lists read as empty).
unload_counts keep
# A list block is offered to the duplicate registry as soon as it is allocated, before the
# allocation is tested (a failed one too).
null_block register
