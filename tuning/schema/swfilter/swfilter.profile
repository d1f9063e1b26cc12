# Family profile of the software adaptive Bayer and spatial filter tuning modules.
# Source path that log lines name; the namespace follows it.
source_dir api/generated/g_veldarium/
# After a failed member its structure's later scalars and list counts log; enumerations and
# pointer entries log only through their readers.
cascade counts
