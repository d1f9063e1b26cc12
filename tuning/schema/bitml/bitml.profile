# Family profile of the bitml configuration module.
source_dir api/generated/g_bitml/
# No text access: GetValue, SetValue and GetInfo are the module base's, which answer false.
text none
