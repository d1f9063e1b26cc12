# Family profile of the depth, depth-map merge, depth post-processing, disparity,
# motion-estimation, DMM and block-level demux 1.5/1.6 tuning modules.
# Source path that log lines name; the namespace follows it.
source_dir api/generated/g_veldarium/
# After a failed member its structure's later scalars, list counts and string lengths log;
# enumerations, fixed arrays and nested records never log for themselves.
cascade lengths
# A list block is offered to the duplicate registry as soon as it is allocated, before the
# allocation is tested (a failed one too).
null_block register
