# Family profile of the version-record modules.
source_dir api/generated/g_veldarium/
