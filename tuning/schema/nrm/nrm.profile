# Family profile of the noise-reduction adjustment tuning modules (MRC, NR adjustment, NR mapping).
# Source path that log lines name; the namespace follows it.
source_dir api/generated/g_veldarium/
# After a failed member only its structure's later scalars and list counts log.
cascade counts
# A list whose block cannot be had logs "Failed to allocate": a list of structures reads as empty
# and the load goes on, a list of values fails the load.
lists alloc
