# Family profile of the shared element-type units (types only: no class, no registration).
# Source path that log lines name; the unit follows it.
source_dir api/generated/g_veldarium/
# Enumeration readers take the value by reference.
enum_reader reference
