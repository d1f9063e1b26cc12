/*
 * Checks ANR register records and fills them with defaults, one pass at a time or for a whole
 * array of passes. The exported set functions at the end pick a record version and forward to
 * templates that loop over the passes. The templates call the per-record functions, which run
 * table-driven checks stage by stage and skip a stage whose bypass bit is set. Every validator
 * returns a number of failed checks, so results are added up and 0 means no check failed. Versions
 * with AI modules also take a catmap array parallel to the registers and get extra checks on how
 * the modules combine with bypassed stages.
 */
#include "zerur/regcalc/anrregisters.h"

#include "zerur/regcalc/anrversions.h"
#include "zerur/regcalc/zerurcommonutils.h"

ZERUR_LOG_UNIT("zerur/regcalc/anrregisters.cpp");

namespace {

// The register checks report as the register unit does, each at the line of its table entry.
constexpr ZeRurLogSite kRegistersUnit = {"zerur/regcalc/ANR_Registers"};
constexpr ZeRurLogSite kAiUnit = {"zerur/regcalc/Process_AnrAi"};

// The lines these checks have always carried: the DCBLEND1 bypass check of the register unit and,
// per AI module, the C2 check with the C3 check, the coefficient sum and the table after it.
constexpr struct {
    // Used only to label reports. The three offsets are added to a module's own C2 entry, so
    // module 0 reports at 159 (C2), 160 (C3), 163 (sum) and 167 (table).
    int dcBlend1Bypass = 2058;
    int aiModuleC2[3] = {159, 186, 212};
    int aiC3After = 1;
    int aiSumAfter = 4;
    int aiLutAfter = 8;
} kLines;

// Works on the common base of the record versions, so one set of check tables serves them all. The
// result is a count of failures, not a status code, and callers add it up.
int Run(const IPEANRRegCmdBase* rec, const ZeRurFieldCheckSpan& checks, const char* function) {
    return static_cast<int>(ZeRurRunFieldChecks(rec, checks, kRegistersUnit, function));
}

// A group with a luma and a chroma bypass bit checks each half only while its bit is clear.
int RunHalves(const IPEANRRegCmdBase* rec, uint32_t lumaBypass, const ZeRurFieldCheckSpan& luma, uint32_t chromaBypass,
              const ZeRurFieldCheckSpan& chroma, const char* function) {
    // The halves are independent: with luma bypassed and chroma active only the chroma set runs,
    // and with both bypassed the result is 0.
    int failed = 0;
    if (lumaBypass == 0u) failed += Run(rec, luma, function);
    if (chromaBypass == 0u) failed += Run(rec, chroma, function);
    return failed;
}

// One AI module's view: its control and low-pass registers and its confidence table.
struct AiModule {
    // The register values are copied out of their bit fields, while confLut still points into the
    // caller's catmap, so a view must not outlive that catmap.
    uint32_t enable;
    uint32_t c2;
    uint32_t c3;
    const uint32_t* confLut;
    const char* c2Param;
    const char* c3Param;
    const char* sumMessage;
    const char* lutParam;
    int line;  // the C2 check; the module's other checks follow it (kLines)
};

// Catmap is a template parameter because the 670 has its own catmap type. The initialisers below
// follow the member order of AiModule; swapping two of the integer values would still compile and
// would check the wrong field.
template <typename Reg, typename Catmap>
void AiModules(const Reg* r, const Catmap* c, AiModule (&m)[3]) {
    const IPEANRAiRegCmd& ai = *r;
    m[0] = {ai.aiMod0LumaBaseThresCmd.aiMod0Ctrl.bitfields.ENABLE,
            ai.aiMod0LumaBaseThresCmd.aiMod0LpfCfg.bitfields.C2,
            ai.aiMod0LumaBaseThresCmd.aiMod0LpfCfg.bitfields.C3,
            c->aiMod0ConfLut,
            "registerStruct->aiMod0LumaBaseThresCmd.aiMod0LpfCfg.bitfields.C2",
            "registerStruct->aiMod0LumaBaseThresCmd.aiMod0LpfCfg.bitfields.C3",
            "Coefficients aiMod0 must comply: 2*c2+c3==128",
            "catmapData->aiMod0ConfLut",
            kLines.aiModuleC2[0]};
    m[1] = {ai.aiMod1ChromaBaseThresCmd.aiMod1Ctrl.bitfields.ENABLE,
            ai.aiMod1ChromaBaseThresCmd.aiMod1LpfCfg.bitfields.C2,
            ai.aiMod1ChromaBaseThresCmd.aiMod1LpfCfg.bitfields.C3,
            c->aiMod1ConfLut,
            "registerStruct->aiMod1ChromaBaseThresCmd.aiMod1LpfCfg.bitfields.C2",
            "registerStruct->aiMod1ChromaBaseThresCmd.aiMod1LpfCfg.bitfields.C3",
            "Coefficients aiMod1 must comply: 2*c2+c3==128",
            "catmapData->aiMod1ConfLut",
            kLines.aiModuleC2[1]};
    m[2] = {ai.aiMod2YBlendFactorDCCmd.aiMod2Ctrl.bitfields.ENABLE,
            ai.aiMod2YBlendFactorDCCmd.aiMod2LpfCfg.bitfields.C2,
            ai.aiMod2YBlendFactorDCCmd.aiMod2LpfCfg.bitfields.C3,
            c->aiMod2ConfLut,
            "registerStruct->aiMod2YBlendFactorDCCmd.aiMod2LpfCfg.bitfields.C2",
            "registerStruct->aiMod2YBlendFactorDCCmd.aiMod2LpfCfg.bitfields.C3",
            "Coefficients aiMod2 must comply: 2*c2+c3==128",
            "catmapData->aiMod2ConfLut",
            kLines.aiModuleC2[2]};
}

// Indexing happens on the concrete type T, since a version's record may be larger than the common
// base and stepping through base pointers would then land inside a record.
template <typename T>
void SetDefaults(T* regs, uint32_t numPasses) {
    for (uint32_t i = 0; i < numPasses; ++i) SetDefaultVal_ANR_Registers(&regs[i]);
}

template <typename T, typename C>
void SetDefaultsAi(T* regs, C* catmaps, uint32_t numPasses) {
    // Entry i of both arrays belongs to pass i, so each array needs at least numPasses entries.
    for (uint32_t i = 0; i < numPasses; ++i) {
        SetDefaultVal_ANR_Registers(&regs[i]);
        SetDefaultVal_ANR_AiRegisters(&regs[i]);
        SetDefaultVal_ANR_CatmapData(&catmaps[i]);
    }
}

template <typename T>
uint32_t ValidateSet(const T* regs, uint32_t numPasses) {
    // Continues after a failing pass, so the sum covers every pass and each problem gets reported
    // in one call. Zero passes give 0.
    uint32_t failed = 0u;
    for (uint32_t i = 0; i < numPasses; ++i) failed += static_cast<uint32_t>(Validate_ANR(&regs[i]));
    return failed;
}

// The set validation of the versions with AI modules: the record and AI checks per pass, modules
// that work on a bypassed stage, and the DCBlend2 module on the lowest pass.
template <typename T>
uint32_t ValidateSetAi(const T* regs, const typename AnrVersion<T>::Catmap* catmaps, uint32_t numPasses) {
    // Unit, function name and report positions come from the version's traits, so the same check
    // is reported under the identity of the version being validated.
    const AnrAiSetSite& site = AnrVersion<T>::kAiSet;
    uint32_t failed = 0u;
    for (uint32_t i = 0; i < numPasses; ++i) {
        const T& r = regs[i];
        failed += static_cast<uint32_t>(Validate_ANR(&r));
        failed += static_cast<uint32_t>(Validate_ANR_AI(&r, &catmaps[i]));
        // Modules 0 and 1 both depend on the cylpf stage and are counted separately: a bypassed
        // cylpf with both modules enabled adds 2.
        if (r.cylpfPreLensGainCmd.bypass.bitfields.CYLPF_BYPASS != 0u) {
            if (r.aiMod0LumaBaseThresCmd.aiMod0Ctrl.bitfields.ENABLE != 0u) {
                ZERUR_LOG_ERROR_FROM(site.unit, site.lines.setCylpfMod0, site.function,
                                     "AI Mod0 enabled while cylpf is bypassed");
                ++failed;
            }
            if (r.aiMod1ChromaBaseThresCmd.aiMod1Ctrl.bitfields.ENABLE != 0u) {
                ZERUR_LOG_ERROR_FROM(site.unit, site.lines.setCylpfMod1, site.function,
                                     "AI Mod1 enabled while cylpf is bypassed");
                ++failed;
            }
        }
        // Only the luma bypass matters for module 2; the chroma bypass of DCBlend2 is not
        // consulted here.
        if (r.dcBlend2Cmd.lumaBypass.bitfields.DCBLEND2_LUMA_BYPASS != 0u &&
            r.aiMod2YBlendFactorDCCmd.aiMod2Ctrl.bitfields.ENABLE != 0u) {
            ZERUR_LOG_ERROR_FROM(site.unit, site.lines.setDcBlend2Mod2, site.function,
                                 "AI Mod2 enabled while DCBlend2 luma is bypassed");
            ++failed;
        }
    }
    // The last array entry is taken as the lowest pass, so with a single pass that pass may not
    // enable module 2 either. The count is tested first because numPasses - 1 would wrap around
    // for 0 and index far outside the array. A last pass with module 2 enabled and DCBlend2 luma
    // bypassed is counted twice, once here and once in the loop.
    if (numPasses > 0u && regs[numPasses - 1u].aiMod2YBlendFactorDCCmd.aiMod2Ctrl.bitfields.ENABLE != 0u) {
        ZERUR_LOG_ERROR_FROM(site.unit, site.lines.setLowerPassMod2, site.function,
                             "ANR AI Mod2 should be disabled on lower pass");
        ++failed;
    }
    return failed;
}

}  // namespace

// The fields of a bypassed stage are not examined at all, so leftover values there cannot fail the
// validation. The pointer is dereferenced at once and must not be null; the same holds for the
// sibling validators below.
template <typename T>
int ValidatePacked_CNR_REG(const T* regStruct) {
    const IPEANRRegCmdBase* r = regStruct;
    return r->cnrCmd.bypass.bitfields.CNR_BYPASS != 0u ? 0 : Run(r, ANR_Registers_CheckSets::cnr, "ValidatePacked_CNR_REG");
}

// Depends on the same bypass bit that ValidateSetAi tests before it accepts AI modules 0 and 1.
template <typename T>
int ValidatePacked_CYLPF_REG(const T* regStruct) {
    const IPEANRRegCmdBase* r = regStruct;
    return r->cylpfPreLensGainCmd.bypass.bitfields.CYLPF_BYPASS != 0u ? 0 : Run(r, ANR_Registers_CheckSets::cylpf, "ValidatePacked_CYLPF_REG");
}

// Filter2 has a bypass bit of its own, so its fields are still checked when the main cylpf stage
// is bypassed.
template <typename T>
int ValidatePacked_CYLPF_FILTER2_REG(const T* regStruct) {
    const IPEANRRegCmdBase* r = regStruct;
    return r->filter2Cmd.bypass.bitfields.CYLPF_FILTER2_BYPASS != 0u ? 0 : Run(r, ANR_Registers_CheckSets::filter2, "ValidatePacked_CYLPF_FILTER2_REG");
}

// Luma and chroma are bypassed through two separate registers here, whereas RNF keeps both bits in
// one.
template <typename T>
int ValidatePacked_DCBLEND2_REG(const T* regStruct) {
    const IPEANRRegCmdBase* r = regStruct;
    return RunHalves(r, r->dcBlend2Cmd.lumaBypass.bitfields.DCBLEND2_LUMA_BYPASS, ANR_Registers_CheckSets::dcBlend2Luma,
                     r->dcBlend2Cmd.chromaBypass.bitfields.DCBLEND2_CHROMA_BYPASS,
                     ANR_Registers_CheckSets::dcBlend2Chroma, "ValidatePacked_DCBLEND2_REG");
}

template <typename T>
int ValidatePacked_RNF_REG(const T* regStruct) {
    const IPEANRRegCmdBase* r = regStruct;
    return RunHalves(r, r->rnfCmd.bypass.bitfields.RNF_LUMA_BYPASS, ANR_Registers_CheckSets::rnfLuma,
                     r->rnfCmd.bypass.bitfields.RNF_CHROMA_BYPASS, ANR_Registers_CheckSets::rnfChroma,
                     "ValidatePacked_RNF_REG");
}

template <typename T>
int Validate_ANR(const T* reg) {
    // Runs unconditionally, and it is the only DCBLEND1 check made here: the bypass field itself
    // is compared with a limit of 2.
    int failed = static_cast<int>(ZeRurRegCheck::MaxU(
        ZeRurCheckSite{kRegistersUnit, kLines.dcBlend1Bypass, "Validate_ANR"},
        "reg->dcBlend1Cmd.bypass.bitfields.DCBLEND1_BYPASS", reg->dcBlend1Cmd.bypass.bitfields.DCBLEND1_BYPASS, 2u));
    failed += ValidatePacked_CNR_REG(reg);
    failed += ValidatePacked_CYLPF_REG(reg);
    failed += ValidatePacked_CYLPF_FILTER2_REG(reg);
    failed += ValidatePacked_DCBLEND2_REG(reg);
    failed += ValidatePacked_RNF_REG(reg);
    return failed;
}

// Expects the catmap of the same pass as the registers, because the coefficients come from the
// registers and the confidence table from the catmap.
template <typename Reg, typename Catmap>
int Validate_ANR_AI(const Reg* registerStruct, const Catmap* catmapData) {
    AiModule modules[3];
    AiModules(registerStruct, catmapData, modules);
    int failed = 0;
    for (const AiModule& m : modules) {
        // A module that is not enabled is skipped whole, so its coefficients and table may hold
        // anything.
        if (m.enable != 1u) continue;
        const auto at = [&m](int offset) { return ZeRurCheckSite{kAiUnit, m.line + offset, "Validate_ANR_AI"}; };
        failed += static_cast<int>(ZeRurRegCheck::MaxU(at(0), m.c2Param, m.c2, 64u));
        failed += static_cast<int>(ZeRurRegCheck::MaxU(at(kLines.aiC3After), m.c3Param, m.c3, 128u));
        // C2 counts twice in the sum: C2 = 32 with C3 = 64 gives 128 and passes, while C3 = 60
        // gives 124 and fails. This is independent of the range checks, so C2 = 70 with C3 = 0
        // fails both its range and the sum (140) and adds 2.
        if (2u * m.c2 + m.c3 != 128u) {
            ZERUR_LOG_ERROR_FROM(kAiUnit, m.line + kLines.aiSumAfter, "Validate_ANR_AI", "%s", m.sumMessage);
            ++failed;
        }
        failed += static_cast<int>(ZeRurRegCheck::LutMaxU(at(kLines.aiLutAfter), m.lutParam, m.confLut, 8u, 32u));
    }
    return failed;
}

// The template bodies live in this source file, so other units can link only against the versions
// instantiated here. A new record version needs its own entry, and one with AI modules also needs
// a Validate_ANR_AI instantiation.
#define ANR_INSTANTIATE(T)                                                  \
    template int Validate_ANR<T>(const T*);                                 \
    template int ValidatePacked_CNR_REG<T>(const T*);                       \
    template int ValidatePacked_CYLPF_REG<T>(const T*);                     \
    template int ValidatePacked_CYLPF_FILTER2_REG<T>(const T*);             \
    template int ValidatePacked_DCBLEND2_REG<T>(const T*);                  \
    template int ValidatePacked_RNF_REG<T>(const T*)
ANR_INSTANTIATE(IPEANRRegCmd17x);
ANR_INSTANTIATE(IPEANRRegCmd480);
ANR_INSTANTIATE(IPEANRRegCmd640);
ANR_INSTANTIATE(IPEANRRegCmd670);
ANR_INSTANTIATE(IPEANRRegCmd680);
ANR_INSTANTIATE(IPEANRRegCmd690);
ANR_INSTANTIATE(IPEANRRegCmd692);
ANR_INSTANTIATE(IPEANRRegCmd780);
ANR_INSTANTIATE(IPEANRRegCmd880);
#undef ANR_INSTANTIATE
template int Validate_ANR_AI<IPEANRRegCmd670, IPEANRCatmapData670>(const IPEANRRegCmd670*, const IPEANRCatmapData670*);
template int Validate_ANR_AI<IPEANRRegCmd780, IPEANRCatmapData>(const IPEANRRegCmd780*, const IPEANRCatmapData*);
template int Validate_ANR_AI<IPEANRRegCmd880, IPEANRCatmapData>(const IPEANRRegCmd880*, const IPEANRCatmapData*);

extern "C" {

// Templates cannot have C linkage and C names cannot be overloaded, so each version gets thin
// wrappers with the version pasted into the name.
#define ANR_SET_FUNCTIONS(V)                                                                            \
    void SetDefaultVal_ANR##V(IPEANRRegCmd##V* registerStructPasses, uint32_t numPasses) {              \
        SetDefaults(registerStructPasses, numPasses);                                                   \
    }                                                                                                   \
    uint32_t ANR_ValidateZeRurRegs##V(const IPEANRRegCmd##V* registerStructPasses, uint32_t numPasses) { \
        return ValidateSet(registerStructPasses, numPasses);                                            \
    }
// 17x is not a valid number in C++, but it is a single preprocessing token, so it can be pasted
// into the type and function names like the purely numeric versions.
ANR_SET_FUNCTIONS(17x)
ANR_SET_FUNCTIONS(480)
ANR_SET_FUNCTIONS(640)
ANR_SET_FUNCTIONS(680)
ANR_SET_FUNCTIONS(690)
ANR_SET_FUNCTIONS(692)
#undef ANR_SET_FUNCTIONS

#define ANR_AI_SET_FUNCTIONS(V, C)                                                                           \
    void SetDefaultVal_ANR##V(IPEANRRegCmd##V* registerStructPasses, C* catmapDataPasses, uint32_t numPasses) { \
        SetDefaultsAi(registerStructPasses, catmapDataPasses, numPasses);                                    \
    }                                                                                                        \
    uint32_t ANR_ValidateZeRurRegs##V(const IPEANRRegCmd##V* registerStructPasses, const C* catmapDataPasses, \
                                      uint32_t numPasses) {                                                  \
        return ValidateSetAi(registerStructPasses, catmapDataPasses, numPasses);                             \
    }
ANR_AI_SET_FUNCTIONS(670, IPEANRCatmapData670)
ANR_AI_SET_FUNCTIONS(780, IPEANRCatmapData)
ANR_AI_SET_FUNCTIONS(880, IPEANRCatmapData)
#undef ANR_AI_SET_FUNCTIONS

}  // extern "C"
