# Family profile of the lens-shading and golden-module lens-shading tuning modules (trigger-chain
# and trigger-tree layouts). Source path that log lines name; the namespace follows it.
source_dir api/generated/g_veldarium/
# After a failed member its structure's later scalars, list counts and string lengths log;
# enumerations and gain tables never log for themselves.
cascade lengths
# Only a list block that was allocated is registered with the duplicate registry.
null_block skip
