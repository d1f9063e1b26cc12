# Family profile of the object-tracking control module.
# Source path that log lines name; the namespace follows it.
source_dir api/generated/g_veldarium/
# After a failed field every later field logs, those of the enclosing record included.
cascade scalars
