# Family profile of the object-tracking control module.
# Each section nested in a module's record begins with a zero word of its own (`reserved`),
# not in the file and without a text name.
# Source path that log lines name; the namespace follows it.
source_dir api/generated/g_veldarium/
# After a failed field every later field logs, those of the enclosing record included.
cascade scalars
