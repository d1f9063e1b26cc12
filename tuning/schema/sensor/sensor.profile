# Family profile of the image-sensor module records (one C++ namespace, Vexo, over several units).
source_dir api/generated/g_sensor/
# No text access: GetValue, SetValue and GetInfo are the module base's, which answer false.
text none
# After a failed member its later scalars, counts, string lengths and presence words log; an
# enumeration or nested structure logs nothing in its holder.
cascade lengths
# A count its entry cannot hold takes the allocation-failure path: a list of structures,
# enumerations or texts reads as empty and the load goes on, a list of values fails the load.
lists alloc
enum_reader reference
# The module-table entry is found by the whole ID word, not its low 24 bits.
module_id full
