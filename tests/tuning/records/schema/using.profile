# Test profile of a unit that uses element types: strings, counts and presence log after a
# failure, enumerations never; only a list block that was allocated is registered.
source_dir tests/
cascade lengths
null_block skip
enum_reader reference
