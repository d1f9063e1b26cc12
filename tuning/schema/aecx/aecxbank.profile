# Family profile of the extended-exposure data banks and the calculator, scene-change and
# sync modules. Source path that log lines name; the unit follows it.
source_dir api/generated/g_veldarium/
# After a failed member later scalars, string lengths, list counts and fixed arrays of values
# log, and a fixed array that fails itself logs too; enumerations never log.
cascade arrays
# Enumeration readers take the value by reference.
enum_reader reference
# Only a list block that was allocated is registered with the duplicate registry.
null_block skip
