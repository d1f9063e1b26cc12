# Family profile of the depth, depth-map merge, depth post-processing, disparity,
# motion-estimation, DMM and block-level demux 1.5/1.6 tuning modules.
# Source path that log lines name; the namespace follows it.
source_dir api/generated/g_veldarium/
# After a failed member its structure's later scalars, list counts and string lengths log;
# enumerations, fixed arrays and nested records never log for themselves.
cascade lengths
# A list whose block cannot be had logs "Failed to allocate", reads as empty and the load goes on.
lists alloc
