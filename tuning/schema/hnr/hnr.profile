# Family profile of the HNR noise-reduction and HME motion-estimation tuning modules.
# Source path that log lines name; the namespace follows it.
source_dir api/generated/g_veldarium/
# After a failed member its structure's later scalars, array counts and string lengths log; an
# enumeration whose read fails leaves the cursor's own line only.
cascade lengths
