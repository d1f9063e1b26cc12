#include "zerur/regcalc/processdsx.h"

#include <cmath>
#include <cstring>
#include <utility>

#include "zerur/core/zerurconvert.h"
#include "zerur/core/zerurlog.h"
#include "zerur/regcalc/dsxweights.h"
#include "zerur/regcalc/zerurcommonutils.h"

ZERUR_LOG_UNIT("zerur/regcalc/processdsx.cpp");

uint8_t glo_ZeRurEnableDualDsxFrameSimulation = 0u;

namespace {

constexpr uint32_t kLumaPaddingEntries = 24u;
constexpr uint32_t kChromaPaddingEntries = 8u;

// Register arrays are members of a record packed at 4 bytes: copied by bytes.
void CopyWords(void* dst, const uint64_t* src, uint32_t count) { std::memcpy(dst, src, count * sizeof(uint64_t)); }

// One tuned kernel table, packed through buffKernel into the register.
template <uint32_t Taps>
void PackTuned(const int32_t* entries, DSX_ProcessZeRurBuffer* buffer, void* kernelRegister) {
    DsxWeights::packKernalWights<Taps>(entries, buffer->buffKernel);
    CopyWords(kernelRegister, buffer->buffKernel, Taps * 16u);
}

// One computed kernel table into the register and buffKernel (with its zero word), then the
// padding tables of the same plane and axis when enabled.
template <uint32_t Taps, uint32_t W, uint32_t Z>
uint32_t KernelAndPadding(double ratio, const double* kernel, const ZeRurDsxInterpolationLuts& luts,
                          DSX_ProcessZeRurBuffer* buffer, void* kernelRegister, bool padding, uint32_t start,
                          int64_t last, int32_t* firstEdge, int32_t* lastEdge) {
    DsxWeights::initScalerLutWeights<Taps>(ratio, kernel, luts, buffer->buffDbl, buffer->buffKernel);
    CopyWords(kernelRegister, buffer->buffKernel, Taps * 16u);
    if (!padding) return NC_LIB_SUCCESS;
    return DsxWeights::initScalerPaddingWeights1d<W, Z>(start, ratio, last, kernel, luts, buffer->buffKernel,
                                                        buffer->buffDbl, firstEdge, lastEdge);
}

}  // namespace

uint32_t Validate_DSX_Context(const ZERUR_CONTEXT_DSX_TAG* context) {
    uint32_t failed = 0u;
    const uint32_t hostFailed =
        ZeRurRegCheck::MinMaxU(ZERUR_SITE(), "((uint32_t)context->host)", context->host, DSX_HOST_IFE, DSX_HOST_GCE);
    failed += hostFailed;
    // A failed host check counts as a host other than the IFE.
    const bool ife = hostFailed == 0u && context->host == DSX_HOST_IFE;
    const bool dual = (glo_ZeRurEnableDualDsxFrameSimulation & 1u) != 0u;
    const uint32_t maxInW = ife ? (dual ? 11616u : 5808u) : 16384u;
    const uint32_t maxOutW = ife ? (dual ? 3392u : 1696u) : 13108u;
    failed += ZeRurRegCheck::MinMaxU(ZERUR_SITE(), "context->inW", context->inW, 16u, maxInW);
    failed += ZeRurRegCheck::MinMaxU(ZERUR_SITE(), "context->outW", context->outW, 2u, maxOutW);
    failed += ZeRurRegCheck::MinMaxU(ZERUR_SITE(), "context->inH", context->inH, 16u, 16384u);
    failed += ZeRurRegCheck::MinMaxU(ZERUR_SITE(), "context->outH", context->outH, 2u, 13108u);
    failed += ZeRurRegCheck::MinMaxF(ZERUR_SITE(), "context->offsetX", context->offsetX, 0.0f,
                                     static_cast<float>(context->inW) * 0.8f);
    failed += ZeRurRegCheck::MinMaxF(ZERUR_SITE(), "context->offsetY", context->offsetY, 0.0f,
                                     static_cast<float>(context->inH) * 0.8f);
    failed += ZeRurRegCheck::MinMaxF(ZERUR_SITE(), "context->downscaleX", context->downscaleX, 1.25f, 4.0f);
    failed += ZeRurRegCheck::MinMaxF(ZERUR_SITE(), "context->downscaleY", context->downscaleY, 1.25f, 4.0f);
    failed += ZeRurRegCheck::Even(ZERUR_SITE(), "context->outW", context->outW);
    failed += ZeRurRegCheck::Even(ZERUR_SITE(), "context->outH", context->outH);
    return failed;
}

namespace {

// Enables, modes, sizes, ratios and start locations of both planes.
void WriteSizesAndStarts(const ZERUR_CONTEXT_DSX_TAG& context, const DSX_GENERAL_TAG& general, DSX_REG_TAG* regStruct) {
    regStruct->en_Y_MODULE_CFG = 1u;
    regStruct->en_C_MODULE_CFG = 1u;
    regStruct->luma_mode = 0u;
    regStruct->chroma_mode = 0u;
    regStruct->luma_input_width = context.inW;
    regStruct->luma_input_height = context.inH;
    regStruct->chroma_input_width = context.inW >> 1;
    regStruct->chroma_input_height = context.inH >> 1;
    regStruct->luma_out_width = context.outW;
    regStruct->luma_out_height = context.outH;
    regStruct->chroma_out_width = context.outW >> 1;
    regStruct->chroma_out_height = context.outH >> 1;
    regStruct->luma_padding_weights_en = general.luma_padding_weights_en;
    regStruct->chroma_padding_weights_en = general.chroma_padding_weights_en;

    const uint32_t ratioX = ZeRurSaturateCast<uint32_t>(context.downscaleX * static_cast<float>(DSX_FIXED_ONE));
    const uint32_t ratioY = ZeRurSaturateCast<uint32_t>(context.downscaleY * static_cast<float>(DSX_FIXED_ONE));
    regStruct->luma_scale_ratio_x = regStruct->chroma_scale_ratio_x = ratioX;
    regStruct->luma_scale_ratio_y = regStruct->chroma_scale_ratio_y = ratioY;
    // The first output centre at offset + ratio / 2 - 1/2 input pixels (chroma: offset / 2).
    const int64_t offsetX = ZeRurSaturateCast<int32_t>(context.offsetX * 65536.0f);
    const int64_t offsetY = ZeRurSaturateCast<int32_t>(context.offsetY * 65536.0f);
    regStruct->luma_start_location_x = static_cast<uint32_t>(2 * offsetX + (ratioX >> 1) - 65536);
    regStruct->luma_start_location_y = static_cast<uint32_t>(2 * offsetY + (ratioY >> 1) - 65536);
    regStruct->chroma_start_location_x = static_cast<uint32_t>(offsetX + (ratioX >> 1) - 65536);
    regStruct->chroma_start_location_y = static_cast<uint32_t>(offsetY + (ratioY >> 1) - 65536);
}

// The tuned kernel tables packed into the registers, and the tuned padding tables of an enabled
// plane; a disabled plane's padding registers stay as they were.
void CopyTunedTables(const DSX_Veldarium_TAG& tuning, DSX_ProcessZeRurBuffer* buffer, DSX_REG_TAG* regStruct) {
    const DSX_GENERAL_TAG& general = tuning.general;
    PackTuned<DSX_LUMA_TAPS>(tuning.luma_kernel_weights_unpacked_horiz, buffer, regStruct->luma_kernel_weights_horiz);
    PackTuned<DSX_LUMA_TAPS>(tuning.luma_kernel_weights_unpacked_vert, buffer, regStruct->luma_kernel_weights_vert);
    PackTuned<DSX_CHROMA_TAPS>(tuning.chroma_kernel_weights_unpacked_horiz, buffer,
                               regStruct->chroma_kernel_weights_horiz);
    PackTuned<DSX_CHROMA_TAPS>(tuning.chroma_kernel_weights_unpacked_vert, buffer,
                               regStruct->chroma_kernel_weights_vert);
    if (general.luma_padding_weights_en != 0u) {
        for (const auto& table :
             {std::make_pair(regStruct->luma_padding_weights_top, general.luma_padding_weights_top),
              std::make_pair(regStruct->luma_padding_weights_bot, general.luma_padding_weights_bot),
              std::make_pair(regStruct->luma_padding_weights_left, general.luma_padding_weights_left),
              std::make_pair(regStruct->luma_padding_weights_right, general.luma_padding_weights_right)}) {
            std::memcpy(table.first, table.second, sizeof(int32_t) * kLumaPaddingEntries);
        }
    }
    if (general.chroma_padding_weights_en != 0u) {
        for (const auto& table :
             {std::make_pair(regStruct->chroma_padding_weights_top, general.chroma_padding_weights_top),
              std::make_pair(regStruct->chroma_padding_weights_bot, general.chroma_padding_weights_bot),
              std::make_pair(regStruct->chroma_padding_weights_left, general.chroma_padding_weights_left),
              std::make_pair(regStruct->chroma_padding_weights_right, general.chroma_padding_weights_right)}) {
            std::memcpy(table.first, table.second, sizeof(int32_t) * kChromaPaddingEntries);
        }
    }
}

// Kernel tables synthesised from the 4:1 filter (luma) or a box (chroma) and the interpolation
// filter, each followed by the padding tables of its plane and axis when enabled.
uint32_t SynthesiseTables(const DS4to1_Veldarium_TAG& ds4, const ZERUR_CONTEXT_DSX_TAG& context,
                          const ZeRurDsxInterpolationLuts& luts, const DSX_GENERAL_TAG& general,
                          DSX_ProcessZeRurBuffer* buffer, DSX_REG_TAG* regStruct) {
    const bool lumaPadding = general.luma_padding_weights_en != 0u;
    const bool chromaPadding = general.chroma_padding_weights_en != 0u;
    const double c07 = ds4.coeff_07;
    const double c16 = ds4.coeff_16;
    const double c25 = ds4.coeff_25;
    const double c34 = 512.0 - c07 - c16 - c25;
    const double lumaKernel[8] = {c07, c16, c25, c34, c34, c25, c16, c07};
    const double chromaKernel[4] = {256.0, 256.0, 256.0, 256.0};
    const double ratioX = context.downscaleX;
    const double ratioY = context.downscaleY;
    const int64_t lastX = static_cast<int64_t>(context.inW) - 1;
    const int64_t lastY = static_cast<int64_t>(context.inH) - 1;
    const int64_t lastChromaX = static_cast<int64_t>(context.inW / 2u) - 1;
    const int64_t lastChromaY = static_cast<int64_t>(context.inH / 2u) - 1;
    uint32_t status = KernelAndPadding<DSX_LUMA_TAPS, 4u, 6u>(
        ratioX, lumaKernel, luts, buffer, regStruct->luma_kernel_weights_horiz, lumaPadding,
        regStruct->luma_start_location_x, lastX, regStruct->luma_padding_weights_left,
        regStruct->luma_padding_weights_right);
    if (status != NC_LIB_SUCCESS) return status;
    status = KernelAndPadding<DSX_LUMA_TAPS, 4u, 6u>(
        ratioY, lumaKernel, luts, buffer, regStruct->luma_kernel_weights_vert, lumaPadding,
        regStruct->luma_start_location_y, lastY, regStruct->luma_padding_weights_top,
        regStruct->luma_padding_weights_bot);
    if (status != NC_LIB_SUCCESS) return status;
    status = KernelAndPadding<DSX_CHROMA_TAPS, 2u, 4u>(
        ratioX, chromaKernel, luts, buffer, regStruct->chroma_kernel_weights_horiz, chromaPadding,
        regStruct->chroma_start_location_x, lastChromaX, regStruct->chroma_padding_weights_left,
        regStruct->chroma_padding_weights_right);
    if (status != NC_LIB_SUCCESS) return status;
    return KernelAndPadding<DSX_CHROMA_TAPS, 2u, 4u>(
        ratioY, chromaKernel, luts, buffer, regStruct->chroma_kernel_weights_vert, chromaPadding,
        regStruct->chroma_start_location_y, lastChromaY, regStruct->chroma_padding_weights_top,
        regStruct->chroma_padding_weights_bot);
}

// The ICA table describes a usable interpolation filter: every coefficient of every phase in
// min..max (a NaN passes).
bool isInterpCoeffWithinRange(const ZeRurDsxInterpolationLuts& luts, float min, float max) {
    for (uint32_t phase = 0; phase < 32u; ++phase) {
        float c[4];
        DsxWeights::getCoeffsFromICALut(phase, luts, c);
        c[3] = 1.0f - c[0] - c[1] - c[2];
        for (const float v : c) {
            if (v > max || v < min) return false;
        }
    }
    return true;
}

bool Ds4CoefficientsInRange(const DS4to1_Veldarium_TAG& ds4) {
    const uint64_t c07 = ds4.coeff_07;
    const uint64_t c16 = ds4.coeff_16;
    const uint64_t c25 = ds4.coeff_25;
    return c07 <= 256u && c16 <= 256u && c25 <= 256u && c07 + c16 + c25 <= 512u;
}

// The inputs of the computed kernels as the cross-check accepts them.
bool SynthesisInputsUsable(const DS4to1_Veldarium_TAG& ds4, const ZeRurDsxInterpolationLuts& luts) {
    if (!Ds4CoefficientsInRange(ds4)) return false;
    return luts.yInterpolationType == 1u || isInterpCoeffWithinRange(luts, -0.5f, 1.5f);
}

}  // namespace

uint32_t DSX_ProcessZeRurInternal(const DSX_Veldarium_TAG* veldariumStruct,
                                  const DS4to1_Veldarium_TAG* ds4VeldariumStruct,
                                  const ZeRurDsxInterpolationLuts* opgLuts, const ZERUR_CONTEXT_DSX_TAG* context,
                                  DSX_ProcessZeRurBuffer* buffer, DSX_REG_TAG* regStruct) {
    if (veldariumStruct == nullptr) {
        ZERUR_LOG_NULL_POINTER("veldariumStruct");
        return NC_LIB_INVALID_INPUT;
    }
    if (ds4VeldariumStruct == nullptr) {
        ZERUR_LOG_NULL_POINTER("ds4VeldariumStruct");
        return NC_LIB_INVALID_INPUT;
    }
    if (opgLuts == nullptr) {
        ZERUR_LOG_NULL_POINTER("opgLuts");
        return NC_LIB_INVALID_INPUT;
    }
    if (context == nullptr) {
        ZERUR_LOG_NULL_POINTER("context");
        return NC_LIB_INVALID_INPUT;
    }
    // The scratch buffer and the register record are written below: refuse them missing too.
    if (buffer == nullptr) {
        ZERUR_LOG_NULL_POINTER("buffer");
        return NC_LIB_INVALID_INPUT;
    }
    if (regStruct == nullptr) {
        ZERUR_LOG_NULL_POINTER("regStruct");
        return NC_LIB_INVALID_INPUT;
    }
    if (Validate_DSX_Context(context) != 0u) return NC_LIB_INVALID_INPUT;
    // The range checks above let a NaN through; the ratios and offsets become registers and size the
    // kernels, so they must be numbers.
    if (!std::isfinite(context->downscaleX) || !std::isfinite(context->downscaleY) ||
        !std::isfinite(context->offsetX) || !std::isfinite(context->offsetY)) {
        ZERUR_LOG_ERROR("context ratios (%f, %f) and offsets (%f, %f) must be finite",
                        static_cast<double>(context->downscaleX), static_cast<double>(context->downscaleY),
                        static_cast<double>(context->offsetX), static_cast<double>(context->offsetY));
        return NC_LIB_INVALID_INPUT;
    }
    // Computed kernels need the inputs the cross-check accepts, or they come out unusable.
    if (veldariumStruct->param_calc_mode == 0u && !SynthesisInputsUsable(*ds4VeldariumStruct, *opgLuts)) {
        ZERUR_LOG_ERROR("DS4 coefficients (%u, %u, %u) or ICA interpolation table out of range for computed kernels",
                        ds4VeldariumStruct->coeff_07, ds4VeldariumStruct->coeff_16, ds4VeldariumStruct->coeff_25);
        return NC_LIB_INVALID_INPUT;
    }

    WriteSizesAndStarts(*context, veldariumStruct->general, regStruct);
    if (veldariumStruct->param_calc_mode != 0u) {
        CopyTunedTables(*veldariumStruct, buffer, regStruct);
        return NC_LIB_SUCCESS;
    }
    const uint32_t status =
        SynthesiseTables(*ds4VeldariumStruct, *context, *opgLuts, veldariumStruct->general, buffer, regStruct);
    if (status != NC_LIB_SUCCESS) return status;
    // An output window that reaches past its input further than the padding can cover (960
    // outputs at ratio 3 from 1920 pixels) leaves edge tables the padding check refuses: the
    // registers would read beyond the image, so the plan is refused.
    if (DSX_ValidatePaddingWeights(regStruct) != 0u) {
        ZERUR_LOG_ERROR("Output window (%u x %u at ratio %f, %f from %f, %f) reaches past the %u x %u input",
                        context->outW, context->outH, static_cast<double>(context->downscaleX),
                        static_cast<double>(context->downscaleY), static_cast<double>(context->offsetX),
                        static_cast<double>(context->offsetY), context->inW, context->inH);
        return NC_LIB_GENERAL_ERROR;
    }
    return NC_LIB_SUCCESS;
}

extern "C" uint32_t DSX_ProcessZeRur(const DSX_Veldarium_TAG* veldariumStruct,
                                     const DS4to1_Veldarium_TAG* ds4VeldariumStruct,
                                     const ICA_Veldarium_TAG* icaVeldariumStruct,
                                     const ZERUR_CONTEXT_DSX_TAG* context, DSX_ProcessZeRurBuffer* buffer,
                                     DSX_REG_TAG* regStruct) {
    if (icaVeldariumStruct == nullptr) {
        ZERUR_LOG_NULL_POINTER("icaVeldariumStruct");
        return NC_LIB_INVALID_INPUT;
    }
    const ZeRurDsxInterpolationLuts luts = {
        icaVeldariumStruct->top.y_interpolation_type, icaVeldariumStruct->opg.opg_interpolation_lut_0,
        icaVeldariumStruct->opg.opg_interpolation_lut_1, icaVeldariumStruct->opg.opg_interpolation_lut_2};
    return DSX_ProcessZeRurInternal(veldariumStruct, ds4VeldariumStruct, &luts, context, buffer, regStruct);
}

extern "C" uint32_t DSX_CrossValidateVeldarium(const DSX_Veldarium_TAG* veldariumStruct,
                                               const DS4to1_Veldarium_TAG* ds4VeldariumStruct,
                                               const ICA_Veldarium_TAG* icaVeldariumStruct) {
    if (veldariumStruct == nullptr) {
        ZERUR_LOG_NULL_POINTER("veldariumStruct");
        return NC_LIB_INVALID_INPUT;
    }
    if (icaVeldariumStruct == nullptr) {
        ZERUR_LOG_NULL_POINTER("icaVeldariumStruct");
        return NC_LIB_INVALID_INPUT;
    }
    if (veldariumStruct->param_calc_mode != 0u) return NC_LIB_SUCCESS;
    // The 4:1 record is read from here on: refuse it missing.
    if (ds4VeldariumStruct == nullptr) {
        ZERUR_LOG_NULL_POINTER("ds4VeldariumStruct");
        return NC_LIB_INVALID_INPUT;
    }
    if (!Ds4CoefficientsInRange(*ds4VeldariumStruct)) return NC_LIB_INVALID_INPUT;
    if (icaVeldariumStruct->top.y_interpolation_type == 1u) return NC_LIB_SUCCESS;
    const ICA_OPG_TAG& opg = icaVeldariumStruct->opg;
    const ZeRurDsxInterpolationLuts luts = {0u, opg.opg_interpolation_lut_0, opg.opg_interpolation_lut_1,
                                            opg.opg_interpolation_lut_2};
    return isInterpCoeffWithinRange(luts, -0.5f, 1.5f) ? NC_LIB_SUCCESS : NC_LIB_INVALID_INPUT;
}

bool DSX_ValidateKernelWeights(const uint64_t* weights, int scaleRatio, bool isChroma) {
    return isChroma ? DsxWeights::ValidateKernelWeights(weights, scaleRatio, DSX_CHROMA_TAPS, 2u)
                    : DsxWeights::ValidateKernelWeights(weights, scaleRatio, DSX_LUMA_TAPS, 4u);
}

namespace {

// A register kernel table copied out of the packed record, followed by zero words.
struct KernelCopy {
    uint64_t words[DSX_LUMA_KERNEL_WORDS + 1u] = {};
    KernelCopy(const void* table, uint32_t count) { std::memcpy(words, table, count * sizeof(uint64_t)); }
};

}  // namespace

extern "C" uint32_t DSX_ValidateKernelWeights(const DSX_REG_TAG* regStruct) {
    uint32_t failed = 0u;
    if (regStruct->en_Y_MODULE_CFG != 0u && regStruct->luma_mode == 0u) {
        const KernelCopy horiz(regStruct->luma_kernel_weights_horiz, DSX_LUMA_KERNEL_WORDS);
        const KernelCopy vert(regStruct->luma_kernel_weights_vert, DSX_LUMA_KERNEL_WORDS);
        if (!DSX_ValidateKernelWeights(horiz.words, static_cast<int>(regStruct->luma_scale_ratio_x), false)) ++failed;
        if (!DSX_ValidateKernelWeights(vert.words, static_cast<int>(regStruct->luma_scale_ratio_y), false)) ++failed;
    }
    if (regStruct->en_C_MODULE_CFG != 0u && regStruct->chroma_mode == 0u) {
        const KernelCopy horiz(regStruct->chroma_kernel_weights_horiz, DSX_CHROMA_KERNEL_WORDS);
        const KernelCopy vert(regStruct->chroma_kernel_weights_vert, DSX_CHROMA_KERNEL_WORDS);
        if (!DSX_ValidateKernelWeights(horiz.words, static_cast<int>(regStruct->chroma_scale_ratio_x), true)) ++failed;
        if (!DSX_ValidateKernelWeights(vert.words, static_cast<int>(regStruct->chroma_scale_ratio_y), true)) ++failed;
    }
    return failed;
}

namespace {

// The registers of one plane that the padding check reads.
struct PaddingPlane {
    const int32_t* first[2];  // left, top
    const int32_t* last[2];   // right, bottom
    const void* kernel[2];    // horizontal, vertical
    uint32_t words;
    uint32_t start[2], ratio[2], inSize[2], outSize[2];
    uint32_t taps, columns, zone;
};

uint32_t FailedPaddingTables(const PaddingPlane& p) {
    uint32_t failed = 0u;
    for (uint32_t axis = 0; axis < 2u; ++axis) {
        const KernelCopy words(p.kernel[axis], p.words);
        for (uint32_t edge = 0; edge < 2u; ++edge) {
            if (!DsxWeights::ValidatePaddingWeights(edge, edge == 0u ? p.first[axis] : p.last[axis], words.words,
                                                    p.start[axis], p.ratio[axis], p.inSize[axis], p.outSize[axis],
                                                    p.taps, p.columns, p.zone)) {
                ++failed;
            }
        }
    }
    return failed;
}

}  // namespace

extern "C" uint32_t DSX_ValidatePaddingWeights(const DSX_REG_TAG* regStruct) {
    const DSX_REG_TAG& r = *regStruct;
    uint32_t failed = 0u;
    if (r.en_Y_MODULE_CFG != 0u && r.luma_mode == 0u && r.luma_padding_weights_en != 0u) {
        failed += FailedPaddingTables(
            {{r.luma_padding_weights_left, r.luma_padding_weights_top},
             {r.luma_padding_weights_right, r.luma_padding_weights_bot},
             {r.luma_kernel_weights_horiz, r.luma_kernel_weights_vert}, DSX_LUMA_KERNEL_WORDS,
             {r.luma_start_location_x, r.luma_start_location_y}, {r.luma_scale_ratio_x, r.luma_scale_ratio_y},
             {r.luma_input_width, r.luma_input_height}, {r.luma_out_width, r.luma_out_height}, DSX_LUMA_TAPS, 4u, 6u});
    }
    if (r.en_C_MODULE_CFG != 0u && r.chroma_mode == 0u && r.chroma_padding_weights_en != 0u) {
        failed += FailedPaddingTables(
            {{r.chroma_padding_weights_left, r.chroma_padding_weights_top},
             {r.chroma_padding_weights_right, r.chroma_padding_weights_bot},
             {r.chroma_kernel_weights_horiz, r.chroma_kernel_weights_vert}, DSX_CHROMA_KERNEL_WORDS,
             {r.chroma_start_location_x, r.chroma_start_location_y}, {r.chroma_scale_ratio_x, r.chroma_scale_ratio_y},
             {r.chroma_input_width, r.chroma_input_height}, {r.chroma_out_width, r.chroma_out_height},
             DSX_CHROMA_TAPS, 2u, 4u});
    }
    return failed;
}
