# Family profile of the always-on camera block tuning modules.
# Source path that log lines name; the namespace follows it.
source_dir api/generated/g_veldarium/
# After a failed member only later scalars (and, where a structure says so, list counts) log;
# enumerations never log for themselves.
cascade scalars
