# Family profile of the AI control and AI denoiser tuning modules.
# Source path that log lines name; the namespace follows it.
source_dir api/generated/g_veldarium/
# After a failed member its structure's later scalars, string lengths and list counts log;
# enumerations log only through their readers.
cascade lengths
# A list its entry cannot hold takes the allocation-failure path.
lists alloc
