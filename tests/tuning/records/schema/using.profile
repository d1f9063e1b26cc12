# Test profile of a unit that uses element types: strings, counts and presence log after a
# failure, enumerations never; a list its entry cannot hold takes the allocation-failure path.
source_dir tests/
cascade lengths
lists alloc
enum_reader reference
