# Family profile of the EIS tuning modules 1.0 to 1.4.
# Source path that log lines name; the namespace follows it.
source_dir api/generated/g_veldarium/
