# Family profile of the ANR tuning modules.
# Source path that log lines name; the namespace follows it.
source_dir api/generated/g_veldarium/
# After a failed member its structure's later scalars, list counts, string lengths and presence
# words log; enumerations never log for themselves, only their reader does.
cascade lengths
# A list block is offered to the duplicate registry as soon as it is allocated, before the
# allocation is tested (a failed one too).
null_block register
