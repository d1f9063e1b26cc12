# Test profile: only later scalars log after a failed member.
source_dir tests/
cascade scalars
