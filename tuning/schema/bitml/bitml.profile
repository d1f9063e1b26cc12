# Family profile of the bitml configuration module.
source_dir api/generated/g_bitml/
