#pragma once
// Trigger range and enumeration shared by tuning modules outside the image-processing chain:
// generated from tuning/schema/globalelements/globalelements.schema.
#include "tuning/generated/globalelements.h"
