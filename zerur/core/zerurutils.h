#pragma once
// Text dumps of ZeRur records to a caller's open stream; every line starts with prefix.
// The pointers are not checked: the caller passes valid ones.
#include <cstdio>

#include "zerur/core/zerurdsxcontext.h"
#include "zerur/core/zerurtypes.h"

void Dump_ZeRurWindowRegion(const ZeRurWindowRegion_t* region, const char* prefix, FILE* file);
void Dump_ZeRurContextDsx(const ZERUR_CONTEXT_DSX_TAG* context, const char* prefix, FILE* file);
void Dump_ZeRurIcaMatrices(const ZeRurIcaMatrices_t* matrices, const char* prefix, FILE* file);
