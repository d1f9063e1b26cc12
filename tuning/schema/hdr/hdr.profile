# Family profile of the HDR combine tuning modules.
# Source path that log lines name; the namespace follows it.
source_dir api/generated/g_veldarium/
# After a failed member only its structure's later scalars log; an enumeration whose read fails
# leaves the cursor's own line only. Tree nodes say otherwise.
cascade plain
# An array whose block cannot be had logs "Failed to allocate", reads as empty and the load goes
# on; a count its entry cannot hold fails the load (the default list rule).
