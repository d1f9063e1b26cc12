#include "zerur/regcalc/tfregisters.h"

#include "zerur/regcalc/tfsites.h"
#include "zerur/regcalc/zerurcommonutils.h"

namespace {

template <typename Reg>
void DefaultEach(Reg* regs, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) TfPackedDefaults(&regs[i]);
}

template <typename Reg>
uint32_t ValidateEach(const Reg* regs, uint32_t count) {
    uint32_t failed = 0u;
    for (uint32_t i = 0; i < count; ++i) failed += TfPackedValidate(&regs[i]);
    return failed;
}

// What the AI checks read of one modifier block and its tables.
struct AiModifier {
    uint32_t enable;
    uint32_t c2;
    uint32_t c3;
    const uint32_t* catLut;
    const uint32_t* confLut;
};

template <typename Reg, typename Tables>
void Modifiers(const Reg& r, const Tables& t, AiModifier (&out)[4]) {
    out[0] = {r.aiMod0cmd.aiMod0Cfg.bitfields.ENABLE, r.aiMod0cmd.aiMod0LpfCfg.bitfields.C2,
              r.aiMod0cmd.aiMod0LpfCfg.bitfields.C3, t.aiMod0CatLut, t.aiMod0ConfLut};
    out[1] = {r.aiMod1cmd.aiMod1Cfg.bitfields.ENABLE, r.aiMod1cmd.aiMod1LpfCfg.bitfields.C2,
              r.aiMod1cmd.aiMod1LpfCfg.bitfields.C3, t.aiMod1CatLut, t.aiMod1ConfLut};
    out[2] = {r.aiMod2cmd.aiMod2Cfg.bitfields.ENABLE, r.aiMod2cmd.aiMod2LpfCfg.bitfields.C2,
              r.aiMod2cmd.aiMod2LpfCfg.bitfields.C3, t.aiMod2CatLut, t.aiMod2ConfLut};
    out[3] = {r.aiMod3cmd.aiMod3Cfg.bitfields.ENABLE, r.aiMod3cmd.aiMod3LpfCfg.bitfields.C2,
              r.aiMod3cmd.aiMod3LpfCfg.bitfields.C3, t.aiMod3CatLut, t.aiMod3ConfLut};
}

// One implementation of the AI checks; `unit` and `function` are the logging version's.
template <typename Reg, typename Tables>
uint32_t ValidateAi(const Reg& regs, const Tables& tables, const ZeRurLogSite& unit, const char* function) {
    static const char* const kC2[] = {
        "registerStruct->aiMod0cmd.aiMod0LpfCfg.bitfields.C2", "registerStruct->aiMod1cmd.aiMod1LpfCfg.bitfields.C2",
        "registerStruct->aiMod2cmd.aiMod2LpfCfg.bitfields.C2", "registerStruct->aiMod3cmd.aiMod3LpfCfg.bitfields.C2"};
    static const char* const kC3[] = {
        "registerStruct->aiMod0cmd.aiMod0LpfCfg.bitfields.C3", "registerStruct->aiMod1cmd.aiMod1LpfCfg.bitfields.C3",
        "registerStruct->aiMod2cmd.aiMod2LpfCfg.bitfields.C3", "registerStruct->aiMod3cmd.aiMod3LpfCfg.bitfields.C3"};
    static const char* const kCat[] = {"catmapData->aiMod0CatLut", "catmapData->aiMod1CatLut",
                                       "catmapData->aiMod2CatLut", "catmapData->aiMod3CatLut"};
    static const char* const kConf[] = {"catmapData->aiMod0ConfLut", "catmapData->aiMod1ConfLut",
                                        "catmapData->aiMod2ConfLut", "catmapData->aiMod3ConfLut"};
    AiModifier mods[4];
    Modifiers(regs, tables, mods);
    uint32_t failed = 0u;
    for (uint32_t n = 0; n < 4u; ++n) {
        const AiModifier& m = mods[n];
        if (m.enable == 0u) continue;
        failed += ZeRurRegCheck::MaxU({unit, __LINE__, function}, kC2[n], m.c2, 64u);
        failed += ZeRurRegCheck::MaxU({unit, __LINE__, function}, kC3[n], m.c3, 128u);
        if (2u * m.c2 + m.c3 != 128u) {
            ZeRurLogErrorAt({unit, __LINE__, function}, "Coefficients aiMod%ucmd must comply: 2*c2+c3==128", n);
            ++failed;
        }
        failed += ZeRurRegCheck::LutMaxU({unit, __LINE__, function}, kCat[n], m.catLut, 32u, 255u);
        failed += ZeRurRegCheck::LutMaxU({unit, __LINE__, function}, kConf[n], m.confLut, 8u, 32u);
    }
    return failed;
}

template <typename Reg, typename Tables>
void DefaultEachWithTables(Reg* regs, Tables* tables, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) {
        TfPackedDefaults(&regs[i]);
        TfTableDefaults(&tables[i]);
    }
}

template <typename Reg, typename Tables>
uint32_t ValidateEachWithTables(const Reg* regs, const Tables* tables, uint32_t count) {
    uint32_t failed = 0u;
    for (uint32_t i = 0; i < count; ++i) {
        failed += TfPackedValidate(&regs[i]);
        failed += TfAiValidate(&regs[i], &tables[i]);
    }
    return failed;
}

}  // namespace

extern "C" {
void SetDefaultVal_TF_REG17x(IPETFRegCmd17x* regStruct, uint32_t count) { DefaultEach(regStruct, count); }
uint32_t Validate_TF_REG17x(const IPETFRegCmd17x* regStruct, uint32_t count) { return ValidateEach(regStruct, count); }
void SetDefaultVal_TF_REG640(IPETFRegCmd640* regStruct, uint32_t count) { DefaultEach(regStruct, count); }
uint32_t Validate_TF_REG640(const IPETFRegCmd640* regStruct, uint32_t count) { return ValidateEach(regStruct, count); }
void SetDefaultVal_TF_REG480(IPETFRegCmd480* regStruct, uint32_t count) { DefaultEach(regStruct, count); }
uint32_t Validate_TF_REG480(const IPETFRegCmd480* regStruct, uint32_t count) { return ValidateEach(regStruct, count); }
}

void SetDefaultVal_TF_REG680(IPETFRegCmd680* regStruct, uint32_t count) { DefaultEach(regStruct, count); }
uint32_t Validate_TF_REG680(const IPETFRegCmd680* regStruct, uint32_t count) { return ValidateEach(regStruct, count); }

void SetDefaultVal_TF_REG670(IPETFRegCmd670* regStruct, IPETFCatmapData670* catmapData, uint32_t count) {
    DefaultEachWithTables(regStruct, catmapData, count);
}
uint32_t Validate_TF_REG670(const IPETFRegCmd670* regStruct, const IPETFCatmapData670* catmapData, uint32_t count) {
    return ValidateEachWithTables(regStruct, catmapData, count);
}
void SetDefaultVal_TF_REG780(IPETFRegCmd780* regStruct, IPETFCatmapData* catmapData, uint32_t count) {
    DefaultEachWithTables(regStruct, catmapData, count);
}
uint32_t Validate_TF_REG780(const IPETFRegCmd780* regStruct, const IPETFCatmapData* catmapData, uint32_t count) {
    return ValidateEachWithTables(regStruct, catmapData, count);
}
void SetDefaultVal_TF_REG880(IPETFRegCmd880* regStruct, IPETFLUTData880* lutData, uint32_t count) {
    DefaultEachWithTables(regStruct, lutData, count);
}
uint32_t Validate_TF_REG880(const IPETFRegCmd880* regStruct, const IPETFLUTData880* lutData, uint32_t count) {
    return ValidateEachWithTables(regStruct, lutData, count);
}

uint32_t Validate_TF_AI_22(const IPETFRegCmd780* registerStruct, const IPETFCatmapData* catmapData) {
    return ValidateAi(*registerStruct, *catmapData, kTfSite780, "Validate_TF_AI_22");
}
uint32_t Validate_TF_AI_22(const IPETFRegCmd670* registerStruct, const IPETFCatmapData670* catmapData) {
    return ValidateAi(*registerStruct, *catmapData, kTfSite670, "Validate_TF_AI_22");
}
uint32_t Validate_TF_AI_23(const IPETFRegCmd880* registerStruct, const IPETFLUTData880* catmapData) {
    return ValidateAi(*registerStruct, *catmapData, kTfSite880, "Validate_TF_AI_23");
}
