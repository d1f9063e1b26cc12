#pragma once
// LCAC: the run-time context, its check and the register calculation from the tuning record.
// The tuning and register records and their default setters and validators are generated
// (records/LCAC_Veldarium.rec, records/LCAC_Registers.rec).
#include <cstdint>

#include "zerur/regcalc/generated/LCAC_Registers.h"
#include "zerur/regcalc/generated/LCAC_Veldarium.h"

// Layouts not documented byte by byte: the code base's 4-byte packing, fields in the documented
// order; the sizes below follow from that.
#pragma pack(push, 4)
struct ZERUR_CONTEXT_LCAC_TAG {
    uint32_t imageHeight;  // lines
    uint32_t imageWidth;   // pixels
    uint8_t raiseMinSize;  // bit 0: the minimum size rises by 20 lines and 20 pixels
};
static_assert(sizeof(ZERUR_CONTEXT_LCAC_TAG) == 12, "ZERUR_CONTEXT_LCAC_TAG layout");
#pragma pack(pop)

// Number of failed checks of the image size.
uint32_t Validate_LCAC_Context(const ZERUR_CONTEXT_LCAC_TAG* context);
// Fills the register record; 0, or 0x4000002 for a missing pointer or a context that
// Validate_LCAC_Context refuses (an image outside the sizes it allows), before anything is
// written. The tuning record is not validated here.
uint32_t LCAC_ProcessZeRur(const LCAC_Veldarium_TAG* veldariumStruct, const ZERUR_CONTEXT_LCAC_TAG* context,
                           LCAC_REG_TAG* regStruct);
