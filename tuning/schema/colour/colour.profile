# Family profile of the colour-stage tuning modules of one shared class frame (colour correction
# 1.4, colour matrix conversion, companding, chroma suppression, memory colour, colour-space
# transform, colour conversion, CVP 1.0).
# Each section nested in a module's record begins with its own zero word `symbol_id`, not in the
# file and without a text name.
# Source path that log lines name; the namespace follows it.
source_dir api/generated/g_veldarium/
# After a failed member only later scalars, counts and string lengths log.
cascade lengths
# Only a list block that was allocated is registered with the duplicate registry.
null_block skip
