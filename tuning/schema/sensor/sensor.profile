# Family profile of the image-sensor module records (one C++ namespace, Vexo, over several units).
source_dir api/generated/g_sensor/
# No text access: GetValue, SetValue and GetInfo are the module base's, which answer false.
text none
# After a failed member its later scalars, counts, string lengths and presence words log; an
# enumeration or nested structure logs nothing in its holder.
cascade lengths
enum_reader reference
# The module-table entry is found by the whole ID word, not its low 24 bits.
module_id full
# Only a list block that was allocated is registered with the duplicate registry.
null_block skip
# Unload leaves list counts as loaded (the pointers end null, so the lists read as empty).
unload_counts keep
