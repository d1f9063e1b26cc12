#pragma once
// Trigger ranges and enumerations shared by the image-processing tuning modules: generated from
// tuning/schema/globalelements/ispglobalelements.schema.
#include "tuning/generated/ispglobalelements.h"
