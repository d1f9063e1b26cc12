#include <algorithm>

#include "zerur/regcalc/anrfields.h"
#include "zerur/regcalc/processanr.h"
#include "zerur/regcalc/zerurcommonutils.h"

ZERUR_LOG_UNIT("zerur/regcalc/processdcblend2.cpp");

namespace {

constexpr ZeRurLogSite kDcBlend2Unit = {"zerur/regcalc/Process_DCBlend2"};

// The line of Process_DCBlend2 that this message has always carried.
constexpr struct { int cnrMaxFactor = 46; } kLines;

// Stand-ins for a disabled strength function.
constexpr uint32_t Y_BLEND_FUNC_DISABLE_LUT[5] = {0, 0, 0, 0, 0};
constexpr uint32_t C_BLEND_FUNC_DISABLE_LUT[6] = {0, 0, 0, 0, 0, 0};

uint32_t Sat8(uint64_t v) { return v > 255u ? 255u : static_cast<uint32_t>(v); }

// A luma factor register: LNR_CNR, CNR, LNR and BASE from bit 0 up.
uint32_t LumaFactors(uint32_t lnrCnr, uint32_t cnr, uint32_t lnr, uint32_t base) {
    return lnrCnr | (cnr << 8) | (lnr << 16) | (base << 24);
}

uint32_t Largest(const uint32_t* v, size_t n) { return *std::max_element(v, v + n); }

bool AnyNot128(const uint32_t* v) {
    return std::any_of(v, v + 5, [](uint32_t s) { return s != 128u; });
}

// The chroma half: factors of the six chroma samples and the set-2 colour scales.
template <typename T>
void ProcessCBlend(const ANR_Veldarium_TAG* tuning, T* regs, uint32_t chromaBypass) {
    const ANR_Veldarium_TAG& t = *tuning;
    IPEANRDcBlend2Cmd& d = static_cast<IPEANRRegCmdBase*>(regs)->dcBlend2Cmd;
    const bool enabled = t.dcblend2.enable_dcblend2_chroma != 0u;
    d.chromaConfig.bitfields.DCBLEND2_CHROMA_CFG__DC_PLAIN = enabled ? 0u : 1u;
    const uint32_t* c = enabled ? t.dcblend2.dcblend2_chroma_strength_function : C_BLEND_FUNC_DISABLE_LUT;
    IPEANRCnrCmd& cnr = static_cast<IPEANRRegCmdBase*>(regs)->cnrCmd;
    if (chromaBypass != 0u) {
        for (uint32_t k = 0; k < 6u; ++k) AnrPutBits(ANR_RUN(d, chromaDcFactor0), k, 0u, 16u, 0u);
        for (uint32_t k = 0; k < 5u; ++k) AnrPut(ANR_RUN(cnr, cDcBlend2Scale0), kAnrBytes, k, 0u);
        return;
    }
    bool cnrOn = false;
    ANR_IsCnrEnabled(tuning, &cnrOn);
    const uint32_t tc = t.lnr.chroma_lnr_cnr_dcblend2_target_factor;
    uint32_t f = 128u;
    bool plain = true;
    if ((t.lnr.enable_lnr != 0u || cnrOn) && tc != 128u) {
        f = tc;
        plain = !enabled;
    } else {
        d.chromaConfig.bitfields.DCBLEND2_CHROMA_CFG__DC_PLAIN = 1u;
    }
    uint32_t e[6];
    if (t.power_control.enable_chroma_filter_extension != 0u) {
        std::copy(c, c + 6, e);
    } else {
        e[0] = c[0];
        e[1] = (43u * c[1] + 85u * c[2]) >> 7;
        e[2] = (43u * c[4] + 85u * c[3]) >> 7;
        e[3] = e[4] = e[5] = c[5];
    }
    for (uint32_t k = 0; k < 6u; ++k) {
        const uint32_t base = Sat8(e[k]);
        const uint32_t mod = plain ? base : Sat8(static_cast<uint64_t>(f) * e[k]);
        AnrPutBits(ANR_RUN(d, chromaDcFactor0), k, 0u, 16u, mod | (base << 8));
    }
    ProcessBlendCNRFactors(tuning, regs, f, 2u);
}

}  // namespace

template <typename T>
void ProcessBlendCNRFactors(const ANR_Veldarium_TAG* tuning, T* regs, uint32_t maxFac, uint16_t set) {
    const ANR_cnr& c = tuning->cnr;
    const uint32_t* scale = set == 0u   ? c.luma_dcblend2_weight_scale
                            : set == 1u ? c.luma_flat_kernel_blend_weight_scale
                                        : c.chroma_dcblend2_weight_restricted_scale;
    IPEANRCnrCmd& cnr = static_cast<IPEANRRegCmdBase*>(regs)->cnrCmd;
    for (uint32_t n = 0; n < 5u; ++n) {
        uint32_t factor = 128u;
        if (maxFac != 128u) {
            if (maxFac < 128u) {
                ZERUR_LOG_ERROR_FROM(kDcBlend2Unit, kLines.cnrMaxFactor, "ProcessBlendCNRFactors",
                                     "CNR_maxFac %u must be at least 128", maxFac);
            } else {
                factor = Sat8((static_cast<uint64_t>(maxFac - std::min(scale[n], maxFac)) * 128u) / (maxFac - 128u));
            }
        }
        if (set == 0u) {
            AnrPut(ANR_RUN(cnr, yDcBlend2Scale0), kAnrBytes, n, factor);
        } else if (set == 1u) {
            AnrPut(ANR_RUN(cnr, yFlatKernelBlendScale0), kAnrBytes, n, factor);
        } else {
            AnrPut(ANR_RUN(cnr, cDcBlend2Scale0), kAnrBytes, n, factor);
        }
    }
}

template <typename T>
void ProcessYBlend(const ANR_Veldarium_TAG* tuning, T* regs, uint32_t lumaBypass) {
    const ANR_Veldarium_TAG& t = *tuning;
    IPEANRRegCmdBase& r = *regs;
    IPEANRDcBlend2Cmd& d = r.dcBlend2Cmd;
    auto& cfg = d.lumaConfig.bitfields;
    cfg.DCBLEND2_LUMA_CFG__EDGEMAPMODE = 0u;
    cfg.DCBLEND2_LUMA_CFG__AUX = 0u;
    if (lumaBypass != 0u) {
        cfg.DCBLEND2_LUMA_CFG__DC_LUT_ZERO = 1u;
        cfg.DCBLEND2_LUMA_CFG__FLAT_PLAIN = 1u;
        cfg.DCBLEND2_LUMA_CFG__DC_PLAIN = 1u;
        for (uint32_t k = 0; k < 10u; ++k) AnrPutBits(ANR_RUN(d, lumaDcFactor0), k, 0u, 32u, 0u);
        for (uint32_t k = 0; k < 5u; ++k) {
            AnrPut(ANR_RUN(r.cnrCmd, yDcBlend2Scale0), kAnrBytes, k, 0u);
            AnrPut(ANR_RUN(r.cnrCmd, yFlatKernelBlendScale0), kAnrBytes, k, 0u);
        }
        return;
    }
    bool cnrOn = false;
    ANR_IsCnrEnabled(tuning, &cnrOn);
    const bool lnrOn = t.lnr.enable_lnr != 0u;
    const bool dcScaled = AnyNot128(t.cnr.luma_dcblend2_weight_scale);
    const bool flatScaled = AnyNot128(t.cnr.luma_flat_kernel_blend_weight_scale);
    const uint32_t tdc = t.lnr.luma_lnr_dcblend2_target_factor;
    const uint32_t tflat = t.lnr.luma_lnr_flat_kernel_weight_target_factor;
    const uint32_t w =
        t.luma_filter_kernel.kernel_definition_mode != 0u ? t.luma_filter_kernel.manual_flat_kernel_blend_weight : 0u;

    const bool lumaFunction = t.dcblend2.enable_dcblend2_luma != 0u;
    const uint32_t* l = Y_BLEND_FUNC_DISABLE_LUT;
    uint32_t mdc = 128u;
    if (lumaFunction) {
        l = t.dcblend2.dcblend2_luma_strength_function;
        mdc = std::max(256u, std::min(Largest(t.cnr.luma_dcblend2_weight_scale, 5), 16384u / std::max(1u, Largest(l, 5))));
        cfg.DCBLEND2_LUMA_CFG__DC_PLAIN = 0u;
        cfg.DCBLEND2_LUMA_CFG__DC_LUT_ZERO = Largest(l, 5) == 0u ? 1u : 0u;
    } else {
        cfg.DCBLEND2_LUMA_CFG__DC_PLAIN = 1u;
        cfg.DCBLEND2_LUMA_CFG__DC_LUT_ZERO = 1u;
    }
    uint32_t mflat = 128u;
    if (w != 0u) {
        mflat = std::max(256u, std::min(Largest(t.cnr.luma_flat_kernel_blend_weight_scale, 5), 16384u / w));
        cfg.DCBLEND2_LUMA_CFG__FLAT_PLAIN = 0u;
    } else {
        cfg.DCBLEND2_LUMA_CFG__FLAT_PLAIN = 1u;
    }
    bool dcMod = (cnrOn && dcScaled) || (lnrOn && tdc != 128u);
    bool flatMod = (cnrOn && flatScaled) || (lnrOn && tflat != 128u);
    if (!lumaFunction && tdc == 128u) dcMod = false;
    if (w == 0u && tflat == 128u) flatMod = false;

    for (uint32_t k = 0; k < 5u; ++k) {
        if (dcMod && lumaFunction) {
            AnrPutBits(ANR_RUN(d, lumaDcFactor0), k, 0u, 32u,
                       LumaFactors(Sat8((static_cast<uint64_t>(tdc) * mdc * l[k] + 8192u) >> 14),
                                   Sat8((static_cast<uint64_t>(mdc) * l[k] + 64u) >> 7),
                                   Sat8((static_cast<uint64_t>(tdc) * l[k] + 64u) >> 7), Sat8(l[k])));
        } else {
            const uint32_t v = std::min(l[k], 128u);
            AnrPutBits(ANR_RUN(d, lumaDcFactor0), k, 0u, 32u, LumaFactors(v, v, v, v));
        }
    }
    if (!dcMod) cfg.DCBLEND2_LUMA_CFG__DC_PLAIN = 1u;
    ProcessBlendCNRFactors(tuning, regs, mdc, 0u);

    if (!flatMod) cfg.DCBLEND2_LUMA_CFG__FLAT_PLAIN = 1u;
    d.lumaFlatFactor0.u32All = 0u;
    // Levels 26/128, 1/2, 102/128 and 1 of the flat-kernel weight: {numerator, shift} of each
    // variant with its products P = Tflat x Mflat x W, A = W x Mflat, B = Tflat x W.
    struct Level {
        uint64_t pMul, pShift, abMul, abShift, wMul, wShift;
    };
    const Level levels[4] = {{13, 20, 26, 14, 26, 7}, {1, 15, 1, 8, 1, 1}, {51, 20, 102, 14, 102, 7}, {1, 14, 1, 7, 1, 0}};
    const uint64_t p = static_cast<uint64_t>(tflat * mflat) * w;
    const uint64_t a = static_cast<uint64_t>(w) * mflat, b = static_cast<uint64_t>(tflat) * w;
    for (uint32_t level = 0; level < 4u; ++level) {
        if (w == 0u) {
            AnrPutBits(ANR_RUN(d, lumaFlatFactor1), level, 0u, 32u, 0u);
            continue;
        }
        const Level& lv = levels[level];
        const uint32_t base = Sat8((lv.wMul * w) >> lv.wShift);
        if (!flatMod) {
            AnrPutBits(ANR_RUN(d, lumaFlatFactor1), level, 0u, 32u, LumaFactors(base, base, base, base));
            continue;
        }
        AnrPutBits(ANR_RUN(d, lumaFlatFactor1), level, 0u, 32u,
                   LumaFactors(Sat8((lv.pMul * p) >> lv.pShift), Sat8((lv.abMul * a) >> lv.abShift),
                               Sat8((lv.abMul * b) >> lv.abShift), base));
    }
    ProcessBlendCNRFactors(tuning, regs, mflat, 1u);
}

template <typename T>
void ANR_Process_DCBlend2(const ANR_Veldarium_TAG* tuning, T* regs, const ANR_PASS_CONFIGURATION_TAG* passConfiguration) {
    const ANR_Veldarium_TAG& t = *tuning;
    IPEANRDcBlend2Cmd& d = static_cast<IPEANRRegCmdBase*>(regs)->dcBlend2Cmd;
    d.lumaAux.bitfields.DCBLEND2_LUMA_AUX = 0u;
    d.chromaAux.bitfields.DCBLEND2_CHROMA_AUX = 0u;
    uint32_t lumaBypass = 1u, chromaBypass = 1u;
    ANR_IsDcb2Bypassed(passConfiguration, tuning, &lumaBypass, &chromaBypass);
    const bool extension = AnrChromaOn(t.top) && t.power_control.enable_chroma_filter_extension != 0u;
    const bool both = lumaBypass != 0u && chromaBypass != 0u;
    // Without the chroma extension the two halves are switched together.
    d.lumaBypass.bitfields.DCBLEND2_LUMA_BYPASS = extension || both ? lumaBypass : 0u;
    d.chromaBypass.bitfields.DCBLEND2_CHROMA_BYPASS = extension || both ? chromaBypass : 0u;
    if (both) return;
    ProcessYBlend(tuning, regs, lumaBypass);
    ProcessCBlend(tuning, regs, chromaBypass);
    d.chromaConfig.u32All =
        ZeRurBits::Write(d.chromaConfig.u32All, 0u, 11u, ANR_IsDcb2GreyChromeModificationEnable(tuning) != 0u ? 79u : 72u);
}

#define ANR_DCBLEND2_INSTANCES(T)                                                                                  \
    template void ANR_Process_DCBlend2<T>(const ANR_Veldarium_TAG*, T*, const ANR_PASS_CONFIGURATION_TAG*);        \
    template void ProcessYBlend<T>(const ANR_Veldarium_TAG*, T*, uint32_t);                                        \
    template void ProcessBlendCNRFactors<T>(const ANR_Veldarium_TAG*, T*, uint32_t, uint16_t)
ANR_DCBLEND2_INSTANCES(IPEANRRegCmd17x);
ANR_DCBLEND2_INSTANCES(IPEANRRegCmd480);
ANR_DCBLEND2_INSTANCES(IPEANRRegCmd640);
ANR_DCBLEND2_INSTANCES(IPEANRRegCmd670);
ANR_DCBLEND2_INSTANCES(IPEANRRegCmd680);
ANR_DCBLEND2_INSTANCES(IPEANRRegCmd690);
ANR_DCBLEND2_INSTANCES(IPEANRRegCmd692);
ANR_DCBLEND2_INSTANCES(IPEANRRegCmd780);
ANR_DCBLEND2_INSTANCES(IPEANRRegCmd880);
#undef ANR_DCBLEND2_INSTANCES
