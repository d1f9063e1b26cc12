#pragma once
// ZeRur's warp and ICA records as the node, the framework and the algorithm library share them.
#include "zerur/core/zerurtypes.h"
