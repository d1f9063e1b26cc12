# Family profile of the face-detection tuning modules.
source_dir api/generated/g_facedetection/
