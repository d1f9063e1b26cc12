# Family profile of the face-detection tuning modules.
source_dir api/generated/g_facedetection/
# No text access: GetValue, SetValue and GetInfo are the module base's, which answer false.
text none
# After a failed member only later scalars log; an enumeration read that fails leaves only the
# cursor's own overrun line.
cascade plain
