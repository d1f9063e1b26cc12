#pragma once
// Parameter checks shared by the top-level validators of the still and video records. Each logs
// one message under the asking validator's name when the value is out of range and returns the
// number of failures (0 or 1). Plain ordered comparisons: NaN passes the float checks.
#include <cstdint>

#include "zerur/core/zerurtypes.h"

namespace ZurUdiCheck {

uint32_t RangeU(const char* function, const char* name, uint32_t v, uint32_t min, uint32_t max);
uint32_t RangeI(const char* function, const char* name, int32_t v, int32_t min, int32_t max);
uint32_t RangeF(const char* function, const char* name, float v, float min, float max);
uint32_t MinF(const char* function, const char* name, float v, float min);
uint32_t MaxF(const char* function, const char* name, float v, float max);
uint32_t MaxU(const char* function, const char* name, uint32_t v, uint32_t max);
uint32_t EqualF(const char* function, const char* name, float v, float expected);
// Width and height of a size, each a check of its own: "<prefix>widthPixels", "<prefix>heightLines".
uint32_t SizeRange(const char* function, const char* prefix, const ZeRurImageSize_t& size, uint32_t minW,
                   uint32_t minH, uint32_t maxW, uint32_t maxH);
// "NULL pointer: %s" for a required input that is missing; 1 when it is.
uint32_t Required(const char* function, const char* name, const void* pointer);

inline bool IsZeroSize(const ZeRurImageSize_t& s) { return s.widthPixels == 0u && s.heightLines == 0u; }
inline bool GridInUse(const ZeRurIcaGrid_t* grid) { return grid != nullptr && grid->enable != 0u; }

}  // namespace ZurUdiCheck
