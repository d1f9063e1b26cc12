/*
 * Chooses the generated default setter or validator for an ICA version; a new version needs a case
 * in both switches.
 */
#include "zerur/regcalc/icaveldarium.h"

#include "zerur/core/zerurlog.h"
#include "zerur/core/zerurtypes.h"

ZERUR_LOG_UNIT("zerur/regcalc/icaveldarium.cpp");

void SetDefaultVal_ICA_Veldarium(ICA_Veldarium_TAG* inStruct, uint32_t icaVersion) {
    // Version 43 has no case below because its defaults are already in place after this call.
    SetDefaultVal_ICA_Veldarium_v43(inStruct);
    switch (icaVersion) {
        case 10u: SetDefaultVal_ICA_Veldarium_v10(inStruct); break;
        case 20u: SetDefaultVal_ICA_Veldarium_v20(inStruct); break;
        case 30u: SetDefaultVal_ICA_Veldarium_v30(inStruct); break;
        case 40u: SetDefaultVal_ICA_Veldarium_v40(inStruct); break;
        case 41u: SetDefaultVal_ICA_Veldarium_v41(inStruct); break;
        default: break;
    }
}

uint32_t Validate_ICA_Veldarium(const ICA_Veldarium_TAG* inStruct, uint32_t icaVersion) {
    switch (icaVersion) {
        case 10u: return Validate_ICA_Veldarium_v10(inStruct);
        case 20u: return Validate_ICA_Veldarium_v20(inStruct);
        case 30u: return Validate_ICA_Veldarium_v30(inStruct);
        case 40u: return Validate_ICA_Veldarium_v40(inStruct);
        case 41u: return Validate_ICA_Veldarium_v41(inStruct);
        case 43u: return Validate_ICA_Veldarium_v43(inStruct);
        // The default setter falls back to version 43, but here an unlisted version is refused.
        // Callers must not take this code for a count of failed checks.
        default:
            ZERUR_LOG_ERROR("Invalid ICA version: %u", icaVersion);
            return NC_LIB_INVALID_INPUT;
    }
}
