# Family profile of the multi-frame, MFNR and ML-remosaic tuning modules (trigger-tree and chain
# layouts). Source path that log lines name; the namespace follows it.
source_dir api/generated/g_veldarium/
# After a failed member only its structure's later scalars and list counts log.
cascade counts
# Only a list block that was allocated is registered with the duplicate registry.
null_block skip
