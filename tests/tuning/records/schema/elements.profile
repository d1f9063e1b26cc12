# Test profile of the element-type units: readers take the value by reference.
source_dir tests/
enum_reader reference
