/*
 * Runs the register calculators on requests made by changing a known baseline, and judges what
 * they write. Each row of kEntries pairs a name and a variant count with a probe function, and
 * RunProbeEntry receives that table together with the input bytes. A probe fills its records for
 * the variant, registers the changeable fields with a Mutator, lets Apply alter them and then
 * calls the calculator. A refusal ends the probe quietly, while a success is followed by
 * validators whose failure counts become findings or notes. The order matters: baselines go in
 * before Apply, and pointers and clamped counts are taken after it.
 */
#include "testing/zerur/regcalcprobe.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <string>

#include "zerur/core/zerurtypes.h"
#include "zerur/regcalc/anrregisters.h"
#include "zerur/regcalc/icaveldarium.h"
#include "zerur/regcalc/processanr.h"
#include "zerur/regcalc/processblur.h"
#include "zerur/regcalc/processcmus.h"
#include "zerur/regcalc/processdsx.h"
#include "zerur/regcalc/processica.h"
#include "zerur/regcalc/processjbu.h"
#include "zerur/regcalc/processlcac.h"
#include "zerur/regcalc/processlrme.h"
#include "zerur/regcalc/processppm.h"
#include "zerur/regcalc/processsblur.h"
#include "zerur/regcalc/processtf.h"
#include "zerur/regcalc/processtfversions.h"
#include "zerur/regcalc/processvse.h"
#include "zerur/regcalc/tfregisters.h"

namespace zubtest {
namespace {

// The status every calculator result is compared with; any other value counts as a refusal, which
// is a legitimate answer to a changed request.
constexpr uint32_t kSuccess = 0u;

// Caller records on the heap at exactly their size, so that a write past one is caught.
template <typename T>
std::unique_ptr<T[]> Records(size_t count) {
    // Plain new T[count] leaves simple records uninitialised, so the memset below decides their
    // content. It also zeroes padding and overrides default member initialisers, so a caller that
    // needs non-zero defaults must set them afterwards.
    std::unique_ptr<T[]> p(new T[count]);
    std::memset(static_cast<void*>(p.get()), 0, sizeof(T) * count);
    return p;
}

// Clears a request record before it is filled: the mutator changes whole words, and a word that
// holds padding must start the same whatever the stack held, or the report of an input would
// depend on it.
template <typename T>
void Clear(T& record) {
    std::memset(static_cast<void*>(&record), 0, sizeof record);
}

// A register check after a success: a failure is a finding when the tuning the calculator was
// given passes its own check (a tuning that fails it is the caller's fault), else a note.
void CheckRegisters(ProbeReport& report, bool tuningValid, const std::string& validator, uint32_t failures) {
    // Zero failures return before the message is built, so callers can pass a validator's count
    // directly without testing it first.
    if (failures == 0u) return;
    const std::string text = validator + " reports " + std::to_string(failures) + " failures";
    if (tuningValid)
        report.Finding(text);
    else
        report.Note(text + " (the tuning fails its own check)");
}


// ---------------------------------------------------------------------------------------------
// ICA: every version over identity pass mappings of 1920 x 1080, without a warp, with one
// identity matrix, or with a flow grid; through the second-generation entry and (variants 18 to
// 35) the first-generation one.
// ---------------------------------------------------------------------------------------------
constexpr uint32_t kIcaVersions[] = {10u, 20u, 30u, 40u, 41u, 43u};

// The default case serves version 43, the last entry of kIcaVersions. A version added to that
// table needs its own case here, or its tuning would be judged by the version 43 check.
uint32_t ValidateIcaTuning(const ICA_Veldarium_TAG& t, uint32_t version) {
    switch (version) {
        case 10:
            return Validate_ICA_Veldarium_v10(&t);
        case 20:
            return Validate_ICA_Veldarium_v20(&t);
        case 30:
            return Validate_ICA_Veldarium_v30(&t);
        case 40:
            return Validate_ICA_Veldarium_v40(&t);
        case 41:
            return Validate_ICA_Veldarium_v41(&t);
        default:
            return Validate_ICA_Veldarium_v43(&t);
    }
}

// The first-generation entry's pass mapping: four normalised identity passes of 1920 x 1080.
void FillIcaPassMappingFirstGeneration(ZurUdiIcaPassMapping& mapping) {
    Clear(mapping);
    mapping.numPasses = 4u;
    // Every element of the array is filled, not just the number in numPasses, because the input
    // may raise that count and should then still meet a usable mapping within the array.
    for (ZurUdiIcaMapping& m : mapping.passMapping)
        m = {{{0.0f, 0.0f}, {1.0f, 1.0f}}, {1920u, 1080u}, {1920u, 1080u}, {{0.0f, 0.0f}, {1.0f, 1.0f}}, {1920u, 1080u}};
    mapping.dzFOV = {{0.0f, 0.0f}, {1.0f, 1.0f}};
}

// The second-generation entry's pass mapping: four identity passes of 1920 x 1080 in pixels.
void FillIcaPassMapping(VorEzu2IcaPassMapping& mapping) {
    Clear(mapping);
    mapping.numPasses = 4u;
    // As in the first-generation mapping, all elements are filled so that a changed pass count
    // still lands on an identity pass.
    for (VorEzu2IcaMapping& m : mapping.passMapping) {
        m.inputImageRoi = {{1920u, 1080u}, {0.0f, 0.0f}, {1920.0f, 1080.0f}};
        m.inputValidSize = {1920u, 1080u};
        // Copying the input region to the output is what makes the pass an identity: both describe
        // the full 1920 x 1080 image from the origin.
        m.outputImageRoi = m.inputImageRoi;
    }
}

// Builds the context shared by both entries. The format and the lmcPass values go into every array
// element, for the same reason as in the mappings: numPasses is itself open to change.
void FillIcaContext(ZERUR_CONTEXT_ICA& context) {
    Clear(context);
    context.numPasses = 4u;
    for (auto& f : context.imageFormat) f = static_cast<_ImageFormat>(18);
    for (auto& l : context.lmcPass) l = {1.0f, 1.0f, 0.0f, 0.0f, 3u, 2};
}

// What the input may change of the warp: its domain, centre, confidence and lattice size.
struct IcaWarpHeader {
    ZeRurImageSize_t domain = {VIRTUAL_DOMAIN_WIDTH, VIRTUAL_DOMAIN_HEIGHT};
    uint32_t centerType = 0u;
    uint32_t confidence = 256u;
    // One row and one column suit the single matrix of kind 1; the IcaWarp constructor replaces
    // both for a grid.
    uint32_t rows = 1u;
    uint32_t columns = 1u;
};

// The warp of one request (kind 0 none, 1 matrix, 2 grid): its header, the identity matrices and,
// for a grid, the identity lattice of 27 x 35 with one extra point along the perimeter.
struct IcaWarp {
    // The buffers are allocated by their member initialisers before this body runs. All
    // ZERUR_MAX_MATRICES matrices become identities, whatever the kind, so a larger row or column
    // count from the input reads further identities up to that limit.
    explicit IcaWarp(uint8_t warpKind) : kind(warpKind) {
        for (uint32_t k = 0; k < ZERUR_MAX_MATRICES; ++k) {
            // In a 3 x 3 matrix stored as nine values, the indices divisible by 4 are 0, 4 and 8,
            // which is the diagonal.
            for (int i = 0; i < 9; ++i) matrices[k].T[i] = (i % 4 == 0) ? 1.0f : 0.0f;
        }
        if (kind != 2u) return;
        header.rows = 27u;
        header.columns = 35u;
        // The lattice is stored row by row with a step of 256, and index 1 is the first point
        // inside the perimeter. Columns 1 to 33 run from -4096 to 4096, with column 0 at -4352 and
        // column 34 at 4352. Rows 1 to 25 run from -3072 to 3072, with the outer rows at -3328 and
        // 3328.
        for (uint32_t r = 0; r < 27u; ++r) {
            for (uint32_t c = 0; c < 35u; ++c)
                grid[r * 35u + c] = {(static_cast<float>(c) - 1.0f) * 256.0f - 4096.0f,
                                     (static_cast<float>(r) - 1.0f) * 256.0f - 3072.0f};
        }
    }

    // The header and the first matrix, or the grid, as fields the input may change.
    void Register(Mutator& m) {
        // Kind 0 registers nothing, since no warp is passed to the calculator and changing it
        // would spend input without effect.
        if (kind == 1u) {
            m.Record(header);
            // Only the first matrix is exposed; the others stay identities even when the header
            // asks for more of them.
            m.Words(matrices.get(), sizeof(ZeRurPerspTransformSingle_t));
        } else if (kind == 2u) {
            m.Record(header);
            // Limits the changes to the 945 points that were filled; the rest of the buffer stays
            // zero.
            m.Words(grid.get(), 27u * 35u * sizeof(ZeRurWarpGridCoord_t));
        }
    }

    // Copies the header and borrows the matrix buffer, so it must be called after Apply to pick up
    // changed fields, and this object must outlive the returned record.
    ZeRurWarpMatrices_t Matrices() const {
        ZeRurWarpMatrices_t persp{};
        persp.enable = true;
        persp.transformDefinedOn = header.domain;
        persp.centerType = header.centerType;
        persp.confidence = header.confidence;
        persp.numRows = header.rows;
        persp.numColumns = header.columns;
        persp.perspMatrices = matrices.get();
        return persp;
    }

    // The grid counterpart of Matrices, with the same two conditions: call it after Apply, and
    // keep this object alive while the record is in use. The corner points it hands over are the
    // zeroed ones, as they are neither filled nor registered.
    ZeRurWarpGrid_t Flow() const {
        ZeRurWarpGrid_t flow{};
        flow.enable = true;
        flow.transformDefinedOn = header.domain;
        flow.numRows = header.rows;
        flow.numColumns = header.columns;
        flow.extrapolateType = EXTRAPOLATION_TYPE_EXTRA_POINT_ALONG_PERIMETER;
        flow.grid = grid.get();
        flow.gridExtrapolate = corners.get();
        return flow;
    }

    // Constant, so that the fields Register exposes and the pointers Ica passes always follow the
    // same choice.
    const uint8_t kind;
    IcaWarpHeader header;
    // The buffers are sized for the largest counts rather than for the baseline, so a row or
    // column count raised by the input stays inside them as long as the product is within the
    // maximum.
    std::unique_ptr<ZeRurPerspTransformSingle_t[]> matrices = Records<ZeRurPerspTransformSingle_t>(ZERUR_MAX_MATRICES);
    std::unique_ptr<ZeRurWarpGridCoord_t[]> grid = Records<ZeRurWarpGridCoord_t>(ZERUR_MAX_GRID_POINTS);
    std::unique_ptr<ZeRurWarpGridCoord_t[]> corners = Records<ZeRurWarpGridCoord_t>(ZERUR_NUM_CORNERS);
};

// Every written pass describes images the hardware can take.
void CheckIcaPassSizes(ProbeReport& report, bool tuningValid, const _IcaPassParameters* passes, uint32_t claimed) {
    // The claimed count comes from the mapping the input could change, whereas the array holds
    // ICA_MAX_PASSES entries, so the loop must be clamped before it reads.
    const uint32_t configured = claimed < ICA_MAX_PASSES ? claimed : ICA_MAX_PASSES;
    for (uint32_t p = 0; p < configured; ++p) {
        const _IcaPassParameters& q = passes[p];
        const uint32_t words[] = {q.inputWidthMinus1, q.inputHeightMinus1, q.outputHeightMinus1, q.outputWidth,
                                  q.outputHeight};
        // The valid sizes are written as (size - 1) * 32; the size may reach past its image (up to
        // twice the largest side), so they are bounded by that, not by a 16-bit word.
        const uint32_t validWords[] = {q.validSizeX, q.validSizeY};
        bool bad = false;
        // Taking one from a size of zero in 32 bits gives 4294967295, so this bound catches a
        // wrapped minus-one word as well as an image that is too large.
        for (const uint32_t w : words) bad = bad || w > 65535u;
        // The limit is 32767 * 32 = 1048544. A width of 1920 gives 1919 * 32 = 61408, but 4096
        // already gives 131040, which a 16-bit bound would wrongly reject.
        for (const uint32_t w : validWords) bad = bad || w > (32768u - 1u) * 32u;
        // One failure is reported per pass however many of its words are out of range; the pass
        // index in the text tells them apart.
        if (bad) CheckRegisters(report, tuningValid, "pass " + std::to_string(p) + " size words out of range", 1u);
    }
}

void Ica(uint8_t variant, ProbeInput& in, ProbeReport& report) {
    // The variant is decoded in mixed radix: the remainder by 6 picks the version, the next factor
    // of 3 the warp, and the upper half the entry. Variant 26 gives index 2 (version 30), 26 / 6 =
    // 4 and 4 % 3 = 1 (matrix warp), through the first-generation entry.
    const uint32_t version = kIcaVersions[variant % 6u];
    IcaWarp warp((variant / 6u) % 3u);
    // From variant 18 on, the first-generation entry with its normalised pass mapping.
    const bool firstGeneration = variant >= 18u;
    ZurUdiIcaPassMapping mapping1;
    FillIcaPassMappingFirstGeneration(mapping1);
    auto tuning = Records<ICA_Veldarium_TAG>(1);
    SetDefaultVal_ICA_Veldarium(tuning.get(), version);
    VorEzu2IcaPassMapping mapping;
    FillIcaPassMapping(mapping);
    ZERUR_CONTEXT_ICA context;
    FillIcaContext(context);
    Mutator m(report);
    m.Record(tuning[0]);
    // Only the mapping that the chosen entry will read is registered, so no input bytes go to a
    // record the call ignores.
    if (firstGeneration)
        m.Record(mapping1);
    else
        m.Record(mapping);
    m.Record(context);
    warp.Register(m);
    m.Apply(in);
    // Taken after Apply because both functions copy the header; taken earlier they would carry the
    // baseline values.
    const ZeRurWarpMatrices_t persp = warp.Matrices();
    const ZeRurWarpGrid_t flow = warp.Flow();
    auto out = Records<ZeRurIcaWarp>(1);
    auto fw = Records<_IcaParameters>(1);
    // Room for the maximum number of passes, not for the four of the baseline, since the count in
    // the mapping may have changed.
    auto passes = Records<_IcaPassParameters>(ICA_MAX_PASSES);
    // The warp kind is expressed by which pointer is non-null. Both records say enabled, so
    // passing the wrong one would present a warp the variant did not ask for.
    const ZeRurWarpGrid_t* flowGrid = warp.kind == 2u ? &flow : nullptr;
    const ZeRurWarpMatrices_t* matrixWarp = warp.kind == 1u ? &persp : nullptr;
    const uint8_t gridByFlow = warp.kind == 2u ? 1u : 0u;
    const uint32_t status =
        firstGeneration ? ICA_ProcessZeRur(tuning.get(), nullptr, flowGrid, matrixWarp, &mapping1, &context, gridByFlow,
                                           version, out.get(), fw.get(), passes.get())
                        : ICA_ProcessZeRur2(tuning.get(), nullptr, flowGrid, matrixWarp, &mapping, &context, gridByFlow,
                                            version, out.get(), fw.get(), passes.get());
    if (status != kSuccess) return;
    const bool tuningValid = ValidateIcaTuning(tuning[0], version) == 0u;
    // The count is read from the mapping that was actually passed; the other one still holds its
    // untouched baseline of four.
    CheckIcaPassSizes(report, tuningValid, passes.get(), firstGeneration ? mapping1.numPasses : mapping.numPasses);
}

// ---------------------------------------------------------------------------------------------
// DSX: the IPE host at ratio 2 (variant 0), 1.5 with a start offset (1), the computed kernels
// (param_calc_mode 1, variant 2).
// ---------------------------------------------------------------------------------------------
void Dsx(uint8_t variant, ProbeInput& in, ProbeReport& report) {
    auto tuning = Records<DSX_Veldarium_TAG>(1);
    SetDefaultVal_DSX_Veldarium(tuning.get());
    DS4to1_Veldarium_TAG ds4 = {0u, 32u, 96u};
    auto ica = Records<ICA_Veldarium_TAG>(1);
    // The ICA tuning is only a companion argument here: it is set to the version 43 defaults and
    // not registered, so the input cannot alter it.
    SetDefaultVal_ICA_Veldarium(ica.get(), 43u);
    // Sizes and ratios agree in each baseline, for example 1920 / 960 = 2 here and 1920 / 1280 =
    // 1.5 in variant 1. The input may break that agreement later.
    ZERUR_CONTEXT_DSX_TAG context = {1920, 1080, 960, 540, 2.0f, 2.0f, 0.0f, 0.0f, DSX_HOST_IPE};
    if (variant == 1u) context = {1920, 1080, 1280, 720, 1.5f, 1.5f, 3.0f, 3.0f, DSX_HOST_IPE};
    // Sets mode 1, which the checks at the end treat as tables copied from the tuning. The ratio
    // of 3 lies above the 2.6875 limit, and 1332 * 3 = 3996 fits in the 4000 input columns.
    if (variant == 2u) {
        // The tuned tables at a ratio they fit (the default tables fail the kernel check below 2.6875).
        tuning[0].param_calc_mode = 1;
        context = {4000, 2000, 1332, 666, 3.0f, 3.0f, 0.0f, 0.0f, DSX_HOST_IPE};
    }
    Mutator m(report);
    m.Record(tuning[0]);
    m.Record(ds4);
    m.Record(context);
    m.Apply(in);
    auto buffer = Records<DSX_ProcessZeRurBuffer>(1);
    auto reg = Records<DSX_REG_TAG>(1);
    // The register record starts from its defaults, so fields the calculator leaves alone hold
    // default values when the validators read them.
    SetDefaultVal_DSX_REG(reg.get());
    if (DSX_ProcessZeRur(tuning.get(), &ds4, ica.get(), &context, buffer.get(), reg.get()) != kSuccess) return;
    const bool tuningValid = Validate_DSX_Veldarium(tuning.get()) == 0u;
    CheckRegisters(report, tuningValid, "Validate_DSX_REG", Validate_DSX_REG(reg.get()));
    // Tuned tables are copied as the tuning gives them; whether they suit the ratio is the
    // tuning's matter (the kernel and padding checks of a copy are notes).
    const uint32_t kernels = DSX_ValidateKernelWeights(reg.get());
    // The mode is read after Apply, so the input can switch any variant to copied tables. With
    // mode 1 and no failures the else branch is taken, which is harmless because CheckRegisters
    // returns at zero.
    if (tuning[0].param_calc_mode == 1u && kernels != 0u)
        report.Note("DSX_ValidateKernelWeights reports " + std::to_string(kernels) + " tuned tables");
    else
        CheckRegisters(report, tuningValid, "DSX_ValidateKernelWeights", kernels);
    // Same split as for the kernels: a mismatch in copied tables is a note, and one in computed
    // tables goes through the usual tuning check.
    const uint32_t padding = DSX_ValidatePaddingWeights(reg.get());
    if (tuning[0].param_calc_mode == 1u && padding != 0u)
        report.Note("DSX_ValidatePaddingWeights reports " + std::to_string(padding) + " tuned tables");
    else
        CheckRegisters(report, tuningValid, "DSX_ValidatePaddingWeights", padding);
}

// LCAC over a 1920 x 1080 image (variant 1: the raised minimum size, 100 x 100 at variant 2).
void Lcac(uint8_t variant, ProbeInput& in, ProbeReport& report) {
    LCAC_Veldarium_TAG tuning;
    Clear(tuning);
    SetDefaultVal_LCAC_Veldarium(&tuning);
    // Field by field: an aggregate assignment may copy the padding of a temporary.
    ZERUR_CONTEXT_LCAC_TAG ctx;
    Clear(ctx);
    // Variant 2 shrinks the image without raising the minimum size, whereas variant 1 raises it on
    // the full image, so the two conditions are exercised separately.
    ctx.imageHeight = variant == 2u ? 100u : 1080u;
    ctx.imageWidth = variant == 2u ? 100u : 1920u;
    ctx.raiseMinSize = variant == 1u ? 1u : 0u;
    Mutator m(report);
    m.Record(tuning);
    m.Record(ctx);
    m.Apply(in);
    LCAC_REG_TAG reg;
    SetDefaultVal_LCAC_REG(&reg);
    if (LCAC_ProcessZeRur(&tuning, &ctx, &reg) != kSuccess) return;
    // raiseMinSize is changed as part of a whole record and may hold any value; only its lowest
    // bit tells the validator which minimum applies. A value of 3 selects the raised minimum and 2
    // does not.
    CheckRegisters(report, Validate_LCAC_Veldarium(&tuning) == 0u, "Validate_LCAC_REG",
                   Validate_LCAC_REG(&reg, (ctx.raiseMinSize & 1u) != 0u));
}

// CMUS at ratios 1, 2, 4, with and without the AI path.
void Cmus(uint8_t variant, ProbeInput& in, ProbeReport& report) {
    static constexpr uint32_t kRatios[] = {1u, 2u, 4u};
    // The ratio sits in a record of its own so that the input reaches just this word and the AI
    // flag, not the rest of the context. It is copied into the context after Apply.
    struct Args {
        uint32_t ratio;
    } a = {kRatios[variant % 3u]};
    ZERUR_CONTEXT_CMUS ctx;
    Clear(ctx);
    // Variants 0 to 2 run without AI and 3 to 5 with it, each over the three ratios; variant 4 is
    // ratio 2 with AI.
    ctx.aiEnable = variant >= 3u;
    Mutator m(report);
    m.Record(a);
    m.Flag(ctx.aiEnable);
    m.Apply(in);
    ctx.upscaleRatio = a.ratio;
    IPECMUSRegCmd780 reg;
    std::memset(&reg, 0, sizeof reg);
    _CmusPassParameters fw;
    std::memset(&fw, 0, sizeof fw);
    if (CMUS_ProcessZeRur(&ctx, &reg, &fw) != kSuccess) return;
    // CMUS takes no tuning, so nothing can shift the blame to the caller: a switch that is neither
    // 0 nor 1 is a finding outright.
    if (fw.cmusEnable > 1u || fw.upscaleBy4 > 1u)
        report.Finding("firmware switches " + std::to_string(fw.cmusEnable) + ", " + std::to_string(fw.upscaleBy4));
}

// ---------------------------------------------------------------------------------------------
// BLUR, JBU, SBLUR
// ---------------------------------------------------------------------------------------------
struct BlurFrame {
    // Shared by Blur, which changes the frame, and Sblur, which runs it unchanged to obtain the
    // inputs of its own calculator. Tunings and registers are held for three passes, the firmware
    // record once for all of them.
    std::unique_ptr<BLUR_Veldarium_TAG[]> tuning = Records<BLUR_Veldarium_TAG>(3);
    BLUR_ProcessZeRur_In in;
    std::unique_ptr<BLUR10_REG_TAG[]> reg = Records<BLUR10_REG_TAG>(3);
    std::unique_ptr<_BlurParameters[]> fw = Records<_BlurParameters>(1);
    // The request is cleared first, which also leaves mapLut null. Blur sets that pointer after
    // Apply, while Sblur runs with it null and with useMapLut off.
    BlurFrame() {
        Clear(in);
        for (uint32_t p = 0; p < 3; ++p) {
            SetDefaultVal_BLUR_Veldarium(&tuning[p]);
            SetDefaultVal_BLUR10_REG(&reg[p]);
        }
        in.minFocusDisparity = 100.0f;
        in.maxFocusDisparity = 100.0f;
        in.blurRateScale = 1.0f;
        // The largest map value is the last index of the 256-entry table that Blur supplies.
        in.maxMapValue = 255;
    }
    // The frame's fields apart from its flags and the map pointer.
    void Register(Mutator& m) {
        // Flags are registered one by one, because a raw word written over a bool could leave a
        // value that C++ does not allow.
        m.Flag(in.dc2FilterEn);
        m.Words(&in.frameNum, sizeof in.frameNum);
        m.Flag(in.useMapLut);
        // Covers four consecutive floats beginning at minFocusDisparity, so the registration
        // depends on the member order of the request record.
        m.Words(&in.minFocusDisparity, 4u * sizeof(float));
        m.Words(&in.maxMapValue, 4u);
    }
    // Looks at all three passes, including those that are switched off; one bad tuning turns the
    // register failures of every pass into notes.
    bool TuningValid() const {
        for (uint32_t p = 0; p < 3; ++p) {
            if (Validate_BLUR_Veldarium(&tuning[p]) != 0u) return false;
        }
        return true;
    }
};

// BLUR over three passes: the defaults, pass 1 on, every pass on with JBU.
void Blur(uint8_t variant, ProbeInput& in, ProbeReport& report) {
    BlurFrame f;
    // Variant 2 enters this branch too, and the next one then extends the switches to every pass.
    if (variant >= 1u) {
        f.tuning[0].pass_en = 1;
        f.tuning[1].en = f.tuning[1].pass_en = 1;
    }
    if (variant == 2u) {
        for (uint32_t p = 0; p < 3; ++p) f.tuning[p].en = f.tuning[p].pass_en = f.tuning[p].jbu_en = 1;
    }
    uint8_t lut[256];
    // An identity table: each map value is translated to itself.
    for (int k = 0; k < 256; ++k) lut[k] = static_cast<uint8_t>(k);
    Mutator m(report);
    for (uint32_t p = 0; p < 3; ++p) m.Record(f.tuning[p]);
    f.Register(m);
    m.Apply(in);
    // Set after Apply, and left out of Register, so the pointer the calculator follows is always
    // this table.
    f.in.mapLut = lut;
    if (BLUR_ProcessZeRur(f.tuning.get(), &f.in, f.reg.get(), f.fw.get()) != kSuccess) return;
    const bool valid = f.TuningValid();
    for (uint32_t p = 0; p < 3; ++p)
        CheckRegisters(report, valid, "Validate_BLUR10_REG pass " + std::to_string(p), Validate_BLUR10_REG(&f.reg[p]));
}

// JBU over one to three passes with the tuning of the JBU tests.
void Jbu(uint8_t variant, ProbeInput& in, ProbeReport& report) {
    auto tuning = Records<JBU_Veldarium_TAG>(3);
    auto reg = Records<JBU10_REG_TAG>(3);
    auto fw = Records<_JbufilterCfg>(3);
    for (uint32_t p = 0; p < 3; ++p) {
        JBU_Veldarium_TAG& t = tuning[p];
        SetDefaultVal_JBU_Veldarium(&t);
        // The casts keep the arithmetic signed, since k and p are unsigned and the results are
        // negative for most entries. Pass 0 runs from -18 to 17 and pass 2 from -218 to -183, so
        // each pass has its own values.
        for (uint32_t k = 0; k < 36; ++k) t.jbu_jfilter_coeffs_lut[k] = static_cast<int32_t>(k) - 18 - 100 * static_cast<int32_t>(p);
        for (uint32_t k = 0; k < 9; ++k) t.jbu_jfilter_tbase_lut[k] = 500 + k;
        for (uint32_t k = 0; k < 6; ++k) t.jbu_bfilter_coeffs_lut[k] = 600 + k;
        for (uint32_t k = 0; k < 9; ++k) t.jbu_bfilter_tbase_lut[k] = 200 + k;
        t.jbu_jfilter_en = 1;
        t.jbu_jfilter_mode = 2;
        t.jbu_bfilter_avr_mode = 1;
        t.jbu_jfilter_t3_sim_modif = 7;
        t.jbu_map_range_adjust_factor = 6;
        SetDefaultVal_JBU10_REG(&reg[p]);
    }
    // One to three passes from the variant; the input can then set any count, including zero.
    JBU_ProcessZeRurIn ctx = {1u + variant % 3u};
    Mutator m(report);
    for (uint32_t p = 0; p < 3; ++p) m.Record(tuning[p]);
    m.Record(ctx);
    m.Apply(in);
    if (JBU_ProcessZeRur(tuning.get(), &ctx, reg.get(), fw.get()) != kSuccess) return;
    bool valid = true;
    // All three tunings must pass, even when fewer passes were requested, before a register
    // failure counts as a finding.
    for (uint32_t p = 0; p < 3; ++p) valid = valid && Validate_JBU_Veldarium(&tuning[p]) == 0u;
    // Bounded by the requested count, so that unused passes are not judged, and by 3, because only
    // three register records exist.
    for (uint32_t p = 0; p < ctx.numPasses && p < 3u; ++p)
        CheckRegisters(report, valid, "Validate_JBU10_REG pass " + std::to_string(p), Validate_JBU10_REG(&reg[p]));
}

// SBLUR after a BLUR frame with JBU in joint upscale mode: work modes 0 and 1, the four shapes.
void Sblur(uint8_t variant, ProbeInput& in, ProbeReport& report) {
    BlurFrame blur;
    blur.in.minFocusDisparity = blur.in.maxFocusDisparity = 50.0f;
    for (uint32_t p = 0; p < 3; ++p) blur.tuning[p].jbu_en = 1;
    blur.tuning[1].en = blur.tuning[1].pass_en = 1;
    blur.tuning[0].pass_en = 1;
    // This frame has not been touched by the input, so a refusal means the baseline itself no
    // longer works. It is reported rather than skipped, as otherwise the SBLUR probe would
    // silently test nothing.
    if (BLUR_ProcessZeRur(blur.tuning.get(), &blur.in, blur.reg.get(), blur.fw.get()) != kSuccess) {
        report.Finding("the baseline BLUR frame is refused");
        return;
    }
    // Must follow the BLUR call, which is given this firmware record to write; values set earlier
    // could be replaced.
    for (auto& pass : blur.fw[0].passParams) pass.jfilterCfg.jFilterEn = pass.jfilterCfg.jFilterMode = 1;
    auto tuning = Records<SBLUR_Veldarium_v10_TAG>(2);
    auto reg = Records<SBLUR10_REG_TAG>(2);
    auto fw = Records<_SblurParameters>(1);
    for (uint32_t p = 0; p < 2; ++p) {
        SetDefaultVal_SBLUR_Veldarium_v10(&tuning[p]);
        tuning[p].en = 1;
        SetDefaultVal_SBLUR10_REG(&reg[p]);
    }
    // The low bit of the variant is the work mode and the rest the shape: variant 5 gives mode 1
    // and shape 2. Eight variants cover the 2 x 4 combinations.
    ZERUR_CONTEXT_SBLUR ctx = {static_cast<int32_t>(variant % 2u), static_cast<int32_t>(variant / 2u)};
    // Only the SBLUR tunings and context are open to change. The BLUR results stay as calculated,
    // so a failure below can be traced to the SBLUR request.
    Mutator m(report);
    m.Record(tuning[0]);
    m.Record(tuning[1]);
    m.Record(ctx);
    m.Apply(in);
    if (SBLUR_ProcessZeRur(tuning.get(), &ctx, blur.tuning.get(), blur.reg.get(), blur.fw.get(), reg.get(),
                           fw.get()) != kSuccess)
        return;
    const bool valid = Validate_SBLUR_Veldarium_v10(&tuning[0]) == 0u && Validate_SBLUR_Veldarium_v10(&tuning[1]) == 0u;
    // First a check of registers and firmware together against the context, then each register
    // record by itself.
    CheckRegisters(report, valid, "SBLUR_ValidateZeRurOutputs", SBLUR_ValidateZeRurOutputs(&ctx, reg.get(), fw.get()));
    for (uint32_t p = 0; p < 2; ++p)
        CheckRegisters(report, valid, "Validate_SBLUR10_REG pass " + std::to_string(p), Validate_SBLUR10_REG(&reg[p]));
}

// ---------------------------------------------------------------------------------------------
// VSE and PPM
// ---------------------------------------------------------------------------------------------
// VSE: the single-frame flow (the tests' frame, with the feature on at variant 1), the MMF flow
// of two frames (variant 2).
void Vse(uint8_t variant, ProbeInput& in, ProbeReport& report) {
    VSE_Veldarium_TAG tuning;
    Clear(tuning);
    SetDefaultVal_VSE_Veldarium(&tuning);
    tuning.en = 1;
    if (variant == 1u) tuning.feature_en = 1;
    VSE_ProcessZeRur_In ctx;
    Clear(ctx);
    ctx.isMmf = variant == 2u;
    ctx.numFrames = variant == 2u ? 2u : 0u;
    ctx.imageWidth = 1920;
    ctx.imageHeight = 1080;
    ctx.backgroundRoi = {960.0f, 540.0f, 10.0f, 20.0f};
    ctx.minFocusDisparity = 100.0f;
    ctx.maxFocusDisparity = 150.0f;
    ctx.blurRateScale = 1.0f;
    ctx.maxMapValue = 255;
    uint8_t lut[256];
    // A reversed table, turning 0 into 255 and 255 into 0, so that using the table differs visibly
    // from skipping it.
    for (int k = 0; k < 256; ++k) lut[k] = static_cast<uint8_t>(255 - k);
    // Taken before Apply. The input may flip ctx.isMmf, but whether a tuning is passed keeps
    // following the variant, so a null tuning can meet a single-frame request and the reverse.
    const bool mmf = ctx.isMmf;
    Mutator m(report);
    m.Record(tuning);
    m.Words(&ctx.numFrames, 4u);
    m.Flag(ctx.isMmf);
    // Eight bytes for the width and height, then the region that must follow them directly in the
    // record; a member inserted between them would shift what the input changes.
    m.Words(&ctx.imageWidth, 8u + sizeof ctx.backgroundRoi);
    m.Flag(ctx.useMapLut);
    m.Words(&ctx.minFocusDisparity, 4u * sizeof(float));
    m.Words(&ctx.maxMapValue, 4u);
    m.Apply(in);
    ctx.mapLut = lut;
    VSE10_REG_TAG reg;
    SetDefaultVal_VSE10_REG(&reg);
    _VseParameters fw;
    std::memset(&fw, 0, sizeof fw);
    if (VSE_ProcessZeRur(mmf ? nullptr : &tuning, &ctx, &reg, &fw) != kSuccess) return;
    // Without a tuning there is no caller's table to blame, so in the MMF variant every register
    // failure is a finding.
    const bool valid = mmf || Validate_VSE_Veldarium(&tuning) == 0u;
    CheckRegisters(report, valid, "Validate_VSE10_REG", Validate_VSE10_REG(&reg));
    // The region is looked at only when the module is enabled. The finite check comes first
    // because a NaN compares false with 0 and would slip through the sign test.
    if (fw.moduleCfg.EN != 0u && CheckFiniteArray(report, "background region", &fw.bgRoi.x, 4u) &&
        (fw.bgRoi.width < 0.0f || fw.bgRoi.height < 0.0f))
        report.Finding("background region size " + ProbeText(fw.bgRoi.width) + " x " + ProbeText(fw.bgRoi.height));
}

// PPM: one face of 400 x 400 in a 640 x 480 domain, from a reset (variant 0) or from the state a
// caller kept (strength 0.5, variant 1), and without faces (variant 2).
void Ppm(uint8_t variant, ProbeInput& in, ProbeReport& report) {
    PPM_Veldarium_TAG tuning;
    Clear(tuning);
    SetDefaultVal_PPM_Veldarium(&tuning);
    // The parentheses value-initialise the record, so it starts out defined before the face count
    // and the single face are set.
    std::unique_ptr<PpmFaceRoiInfo> faces(new PpmFaceRoiInfo());
    faces->numFaces = variant == 2u ? 0u : 1u;
    faces->faceRoi[0].faceWidth = 400;
    faces->faceRoi[0].faceHeight = 400;
    PPM_ProcessZeRur_In ctx;
    Clear(ctx);
    // Only variant 1 continues from the kept state; the others ask for a reset, and their starting
    // strength is 0.
    ctx.resetState = variant != 1u;
    ctx.globalConfidence = 255;
    ctx.fdDomainWidth = 640;
    ctx.fdDomainHeight = 480;
    ppmContext state;
    Clear(state);
    state.blurStrength = variant == 1u ? 0.5f : 0.0f;
    Mutator m(report);
    m.Record(tuning);
    m.Record(*faces);
    m.Flag(ctx.resetState);
    // Eight bytes from fdDomainWidth take in fdDomainHeight as well, as the two words lie next to
    // each other.
    m.Words(&ctx.fdDomainWidth, 8u);
    m.Words(&state.blurStrength, sizeof(float));
    m.Flag(state.globalConfState);
    m.Flag(state.facePortionState);
    m.Flag(state.faceRatioState);
    m.Apply(in);
    // Read from the bytes that follow those Apply used, and it replaces the baseline of 255.
    // Moving it ahead of Apply would change the meaning of every existing input.
    ctx.globalConfidence = static_cast<uint8_t>(in.U8());
    // Attached after Apply, so the input can change the faces it points to but not the pointer.
    ctx.faceRoiData = faces.get();
    unsigned char lut[256];
    if (PPM_ProcessZeRur(&tuning, &ctx, &state, lut) != kSuccess) return;
    // The finite test is needed because a NaN fails both range comparisons. Exactly 0 and 1 are
    // accepted.
    if (!std::isfinite(state.blurStrength) || state.blurStrength < 0.0f || state.blurStrength > 1.0f) {
        const std::string text = "blurStrength " + ProbeText(state.blurStrength);
        if (Validate_PPM_Veldarium(&tuning) == 0u)
            report.Finding(text);
        else
            report.Note(text + " (the tuning fails its own check)");
    }
}

// ---------------------------------------------------------------------------------------------
// TF of every IPE version: four passes of a 1920 x 1080 frame with a reference input, the
// tuning at its defaults.
// ---------------------------------------------------------------------------------------------
ZERUR_CONTEXT_TF_TAG TfContext(uint32_t option) {
    // Frame 1 of 4, with the option chosen by the caller. The memset also covers fields not named
    // here, which therefore start at zero.
    ZERUR_CONTEXT_TF_TAG c;
    std::memset(&c, 0, sizeof c);
    c.frameNumber = 1;
    c.numberOfFrames = 4;
    c.maxNumberOfFrames = 4;
    c.tfHasReferenceInput = 1;
    c.tfConfigOption = static_cast<EIPEConfigOption>(option);
    c.upscalingFactorMFSR_ICA = 1.0f;
    c.inputFrameWidth = 1920;
    c.inputFrameHeight = 1080;
    return c;
}

template <typename Tuning>
struct TfFrame {
    std::unique_ptr<Tuning[]> tuning = Records<Tuning>(4);
    ZERUR_CONTEXT_TF_TAG ctx;
    std::unique_ptr<_RefinementParameters[]> ref = Records<_RefinementParameters>(1);
    std::unique_ptr<_TfParameters[]> tf = Records<_TfParameters>(1);
    std::unique_ptr<_LmcParameters[]> lmc = Records<_LmcParameters>(4);
    // The two plain arguments of the calculation are grouped in a record so that they can be
    // registered with the Mutator like the tuning and the context.
    struct Call {
        uint32_t numPasses = 4u;
        uint32_t confidence = 256u;
    } call;

    // The seven options repeat with period 7, so variants 7 to 13 of TfAi use the same options as
    // 0 to 6.
    explicit TfFrame(uint8_t variant) : ctx(TfContext(variant % 7u)) {
        for (uint32_t n = 0; n < 4; ++n) {
            SetDefault(&tuning[n], n);
            // Pass 0 has no refinement entry and gets null, while pass n uses entry n - 1. Four TF
            // passes therefore use refinement entries 0 to 2.
            SetDefaultsForTFStructs(&tf[0].tfPassParameters[n],
                                    n > 0 ? &ref[0].refinementPassParameters[n - 1] : nullptr, &lmc[n]);
        }
    }
    // Overloads on the tuning type let the same template serve both tuning versions; a third
    // version needs a SetDefault and a Check of its own.
    static void SetDefault(TF_Veldarium_TAG* t, uint32_t n) { SetDefaultVal_TF_Veldarium(t, n); }
    static void SetDefault(TF_Veldarium_v2_TAG* t, uint32_t n) { SetDefaultVal_TF_Veldarium_v2(t, n); }
    static uint32_t Check(const TF_Veldarium_TAG* t) { return Validate_TF_Veldarium(t); }
    static uint32_t Check(const TF_Veldarium_v2_TAG* t) { return Validate_TF_Veldarium_v2(t); }
    // Call once, after all changes to the baseline, since a value assigned later would overwrite
    // what the input chose.
    void Mutate(ProbeInput& in, ProbeReport& report) {
        Mutator m(report);
        for (uint32_t n = 0; n < 4; ++n) m.Record(tuning[n]);
        m.Record(ctx);
        m.Record(call);
        m.Apply(in);
    }
    // The calculator receives the raw count, but the checks must stay within the four records: 9
    // becomes 4, and 0 stays 0, in which case TuningValid holds without looking at any pass.
    uint32_t Passes() const { return call.numPasses < 4u ? call.numPasses : 4u; }
    bool TuningValid() const {
        for (uint32_t n = 0; n < Passes(); ++n) {
            if (Check(&tuning[n]) != 0u) return false;
        }
        return true;
    }
};

template <typename Reg>
std::unique_ptr<Reg[]> TfRegisters() {
    // Four records regardless of the requested count. TfPackedDefaults is overloaded on the
    // register type, so a new version has to supply one.
    auto regs = Records<Reg>(4);
    for (uint32_t n = 0; n < 4; ++n) TfPackedDefaults(&regs[n]);
    return regs;
}

// The calculations of each kind of version, the tuning valid when every pass's is.
template <typename Reg>
using TfFlatFull = uint32_t (*)(TF_Veldarium_TAG*, const ZERUR_CONTEXT_TF_TAG*, uint32_t, uint32_t, Reg*,
                                _RefinementPassParameters*, _TfPassParameters*);
// Differs from the flat form in taking the whole refinement and TF records, plus the LMC records,
// in place of arrays of pass entries.
template <typename Reg>
using TfLmcFull = uint32_t (*)(TF_Veldarium_TAG*, const ZERUR_CONTEXT_TF_TAG*, uint32_t, uint32_t, Reg*,
                               _RefinementParameters*, _TfParameters*, _LmcParameters*);
// Adds an array of tables beside the registers and takes the version-2 tuning. These aliases type
// the template arguments, so a function with another signature does not compile in the table of
// entries.
template <typename Reg, typename Tables>
using TfAiFull = uint32_t (*)(TF_Veldarium_v2_TAG*, const ZERUR_CONTEXT_TF_TAG*, uint32_t, uint32_t, Reg*, Tables*,
                              _RefinementParameters*, _TfParameters*);

// Versions 17x and 640 (version-1 tuning, flat pass arrays).
template <typename Reg, TfFlatFull<Reg> Full, uint32_t (*Check)(const Reg*, uint32_t)>
void TfFlat(uint8_t variant, ProbeInput& in, ProbeReport& report) {
    TfFrame<TF_Veldarium_TAG> f(variant);
    f.Mutate(in, report);
    auto regs = TfRegisters<Reg>();
    // The pass count goes in unclamped on purpose of the probe's design: the calculator has to
    // refuse or handle a count beyond the four records, and only the later check uses the clamped
    // one.
    if (Full(f.tuning.get(), &f.ctx, f.call.numPasses, f.call.confidence, regs.get(),
             f.ref[0].refinementPassParameters, f.tf[0].tfPassParameters) != kSuccess)
        return;
    CheckRegisters(report, f.TuningValid(), "Validate_TF_REG", Check(regs.get(), f.Passes()));
}

// Versions 480 and 680 (version-1 tuning, the records with LMC).
template <typename Reg, TfLmcFull<Reg> Full, uint32_t (*Check)(const Reg*, uint32_t)>
void TfLmc(uint8_t variant, ProbeInput& in, ProbeReport& report) {
    TfFrame<TF_Veldarium_TAG> f(variant);
    f.Mutate(in, report);
    auto regs = TfRegisters<Reg>();
    if (Full(f.tuning.get(), &f.ctx, f.call.numPasses, f.call.confidence, regs.get(), f.ref.get(), f.tf.get(),
             f.lmc.get()) != kSuccess)
        return;
    CheckRegisters(report, f.TuningValid(), "Validate_TF_REG", Check(regs.get(), f.Passes()));
}

// Versions 670, 780 and 880 (version-2 tuning and AI tables; the AI path from variant 7 on).
template <typename Reg, typename Tables, TfAiFull<Reg, Tables> Full,
          uint32_t (*Check)(const Reg*, const Tables*, uint32_t)>
void TfAi(uint8_t variant, ProbeInput& in, ProbeReport& report) {
    TfFrame<TF_Veldarium_v2_TAG> f(variant);
    // Set before Mutate, so the variant gives only the starting point and the input may still
    // switch the AI path either way.
    f.ctx.isAiCameraEnabled = variant >= 7u ? 1u : 0u;
    f.Mutate(in, report);
    auto regs = TfRegisters<Reg>();
    auto tables = Records<Tables>(4);
    // The tables get defaults like the registers do, because the check below reads both for every
    // requested pass.
    for (uint32_t n = 0; n < 4; ++n) TfTableDefaults(&tables[n]);
    if (Full(f.tuning.get(), &f.ctx, f.call.numPasses, f.call.confidence, regs.get(), tables.get(), f.ref.get(),
             f.tf.get()) != kSuccess)
        return;
    CheckRegisters(report, f.TuningValid(), "Validate_TF_REG", Check(regs.get(), tables.get(), f.Passes()));
}

// ---------------------------------------------------------------------------------------------
// LRME: the register calculation, its conclusion for the frame and the post-processing of the
// TF pass, over the frame sizes of the LRME tests.
// ---------------------------------------------------------------------------------------------
void Lrme(uint8_t variant, ProbeInput& in, ProbeReport& report) {
    static constexpr uint32_t kSizes[][4] = {{1920, 1080, 0, 0}, {1920, 1440, 0, 0}, {3840, 2160, 1, 0},
                                             {4000, 3000, 0, 0}, {8192, 6144, 0, 0}};
    // The row holds width, height, the PD flag and the 10-bit flag. Only the 3840 x 2160 row sets
    // a flag, namely the PD one.
    const uint32_t* s = kSizes[variant % 5u];
    LRME_Veldarium_TAG tuning;
    Clear(tuning);
    SetDefaultVal_LRME_Veldarium(&tuning);
    tuning.en = 1;
    ZERUR_CONTEXT_LRME_TAG ctx;
    Clear(ctx);
    ctx.lrmeHasReferenceInput = 1;
    ctx.ifeAreDsImagesPD = static_cast<uint8_t>(s[2]);
    ctx.ifeAreDsImages10Bps = static_cast<uint8_t>(s[3]);
    ctx.lrmeTransformConfidenceQ8 = 200;
    ctx.fps = 30;
    ctx.ifeOutFrameWidth = s[0];
    ctx.ifeOutFrameHeight = s[1];
    Mutator m(report);
    m.Record(tuning);
    m.Record(ctx);
    m.Apply(in);
    LRME_REG_TAG regs;
    SetDefaultVal_LRME_REG(&regs);
    // The three calculations form a chain: this one fills the registers, the next completes them
    // with the frame's context and fills the metadata, and the last adjusts the TF pass. A refusal
    // at any step ends the probe, because the later steps rely on the earlier results.
    if (LRME_ProcessZeRur(&tuning, &regs) != kSuccess) return;
    ZERUR_LRME_REG_METADATA_TAG meta{};
    if (LRME_ConcludeRegistersConfiguration(&tuning, &ctx, &regs, &meta) != kSuccess) return;
    // The record's own check reports the crop ends the calculation leaves for the host: the
    // specified behaviour, so a note.
    if (Validate_LRME_REG(&regs) != 0u) report.Note("Validate_LRME_REG reports the fields left for the host");
    _TfPassParameters pass;
    // Only the TF pass is wanted here, so the refinement and LMC arguments are null. It must hold
    // defaults before the post-processing changes it.
    SetDefaultsForTFStructs(&pass, nullptr, nullptr);
    if (LRME_PostProcessing(&tuning, &ctx, &pass) != kSuccess) return;
    // Compares the metadata of the second step with the TF pass of the third, so it is meaningful
    // only once both have succeeded.
    CheckRegisters(report, Validate_LRME_Veldarium(&tuning) == 0u, "ValidateLrmeCalc", ValidateLrmeCalc(&meta, &pass));
}

// ---------------------------------------------------------------------------------------------
// ANR: every flow. The full-tuning versions over three passes of 1920 x 1080 (or four of
// 4032 x 3008), the reduced-tuning versions with the AI step over four passes of 4032 x 3008.
// ---------------------------------------------------------------------------------------------
struct AnrFrame {
    // The arguments passed outside any record, grouped so that the input can change them together.
    struct Call {
        uint32_t numPasses;
        uint32_t width;
        uint32_t height;
        uint32_t widthWithMargins;
        uint32_t heightWithMargins;
    } call;
    ZERUR_CONTEXT_ANR_TAG context;
    std::unique_ptr<_AnrPassParameters[]> fw = Records<_AnrPassParameters>(4);

    explicit AnrFrame(uint8_t variant) {
        // The sizes with margins equal the plain sizes, so the baseline has no margin; the input
        // can make them differ in either direction.
        call = variant % 2u == 0u ? Call{3u, 1920u, 1080u, 1920u, 1080u} : Call{4u, 4032u, 3008u, 4032u, 3008u};
        std::memset(&context, 0, sizeof context);
        context.optical_center_x = -1;
        context.optical_center_y = -1;
        SetDefaultsForAnrStruct(fw.get());
    }
    // Clamps the count for the checks to the four records held, as TfFrame does; the flow itself
    // is given the unclamped value.
    uint32_t Passes() const { return call.numPasses < 4u ? call.numPasses : 4u; }
    // The four tuning records, the context and the call's sizes, from the input.
    template <typename Tuning>
    void Mutate(Tuning* tuning, ProbeInput& in, ProbeReport& report) {
        Mutator m(report);
        for (uint32_t i = 0; i < 4; ++i) m.Record(tuning[i]);
        m.Record(context);
        m.Record(call);
        m.Apply(in);
    }
    // Every pass's tuning record passes its check.
    template <typename Tuning>
    bool TuningValid(const Tuning* tuning, uint32_t (*check)(const Tuning*)) const {
        for (uint32_t i = 0; i < Passes(); ++i) {
            if (check(&tuning[i]) != 0u) return false;
        }
        return true;
    }
};

// The five trailing integers are, in order, the pass count, the width and height, and the width
// and height with margins, matching the order of AnrFrame::Call. All have the same type, so
// swapping them would compile unnoticed.
template <typename Reg>
using AnrFullFlow = uint32_t (*)(const ANR_Veldarium_TAG*, const ZERUR_CONTEXT_ANR_TAG*, Reg*, _AnrPassParameters*,
                                 uint32_t, uint32_t, uint32_t, uint32_t, uint32_t);
template <typename Reg, typename Catmap>
using AnrAiFlow = uint32_t (*)(const ANR_Veldarium_v14_TAG*, const ZERUR_CONTEXT_ANR_TAG*, Reg*, Catmap*,
                               _AnrPassParameters*, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t);

// The versions with the full tuning record.
template <typename Reg, void (*Defaults)(Reg*, uint32_t), AnrFullFlow<Reg> Flow,
          uint32_t (*Check)(const Reg*, uint32_t)>
void AnrFull(uint8_t variant, ProbeInput& in, ProbeReport& report) {
    AnrFrame f(variant);
    auto tuning = Records<ANR_Veldarium_TAG>(4);
    // The defaults depend on the pass index, so the four records are not interchangeable.
    for (uint32_t i = 0; i < 4; ++i) SetDefaultVal_ANR_Veldarium(&tuning[i], i);
    f.Mutate(tuning.get(), in, report);
    auto regs = Records<Reg>(4);
    // Unlike the TF helpers, one call sets the defaults of all four records.
    Defaults(regs.get(), 4u);
    const AnrFrame::Call& c = f.call;
    if (Flow(tuning.get(), &f.context, regs.get(), f.fw.get(), c.numPasses, c.width, c.height, c.widthWithMargins,
             c.heightWithMargins) != kSuccess)
        return;
    CheckRegisters(report, f.TuningValid(tuning.get(), Validate_ANR_Veldarium), "ANR_ValidateZeRurRegs",
                   Check(regs.get(), f.Passes()));
}

// The versions with the reduced tuning record, the category maps and the AI step (on at odd
// variants).
template <typename Reg, typename Catmap, void (*Defaults)(Reg*, Catmap*, uint32_t), AnrAiFlow<Reg, Catmap> Flow,
          uint32_t (*Check)(const Reg*, const Catmap*, uint32_t)>
void AnrAi(uint8_t variant, ProbeInput& in, ProbeReport& report) {
    // The frame is fixed to the odd form, four passes of 4032 x 3008, which leaves the variant
    // free to select the AI step.
    AnrFrame f(1u);
    // Assigned before Mutate, so the input can still override it.
    f.context.aiEnable = variant % 2u;
    auto tuning = Records<ANR_Veldarium_v14_TAG>(4);
    for (uint32_t i = 0; i < 4; ++i) SetDefaultVal_ANR_Veldarium_v14(&tuning[i], i);
    f.Mutate(tuning.get(), in, report);
    auto regs = Records<Reg>(4);
    auto catmaps = Records<Catmap>(4);
    Defaults(regs.get(), catmaps.get(), 4u);
    const AnrFrame::Call& c = f.call;
    if (Flow(tuning.get(), &f.context, regs.get(), catmaps.get(), f.fw.get(), c.numPasses, c.width, c.height,
             c.widthWithMargins, c.heightWithMargins) != kSuccess)
        return;
    CheckRegisters(report, f.TuningValid(tuning.get(), Validate_ANR_Veldarium_v14), "ANR_ValidateZeRurRegs",
                   Check(regs.get(), catmaps.get(), f.Passes()));
}

// The count in each row must match how its probe decodes the variant: 36 is 6 versions x 3 warps x
// 2 entries, 8 is 2 modes x 4 shapes, and 14 is 7 options with and without AI. A count that is too
// small leaves combinations without a variant of their own.
constexpr ProbeEntry kEntries[] = {
    {"ICA_ProcessZeRur2/ICA_ProcessZeRur", 36u, Ica},
    {"DSX_ProcessZeRur", 3u, Dsx},
    {"LCAC_ProcessZeRur", 3u, Lcac},
    {"CMUS_ProcessZeRur", 6u, Cmus},
    {"BLUR_ProcessZeRur", 3u, Blur},
    {"JBU_ProcessZeRur", 3u, Jbu},
    {"SBLUR_ProcessZeRur", 8u, Sblur},
    {"VSE_ProcessZeRur", 3u, Vse},
    {"PPM_ProcessZeRur", 3u, Ppm},
    {"TF_ProcessZeRurFull17x", 7u, TfFlat<IPETFRegCmd17x, TF_ProcessZeRurFull17x, Validate_TF_REG17x>},
    {"TF_ProcessZeRurFull640", 7u, TfFlat<IPETFRegCmd640, TF_ProcessZeRurFull640, Validate_TF_REG640>},
    {"TF_ProcessZeRurFull480", 7u, TfLmc<IPETFRegCmd480, TF_ProcessZeRurFull480, Validate_TF_REG480>},
    {"TF_ProcessZeRurFull680", 7u, TfLmc<IPETFRegCmd680, TF_ProcessZeRurFull680, Validate_TF_REG680>},
    {"TF_ProcessZeRurFull670", 14u,
     TfAi<IPETFRegCmd670, IPETFCatmapData670, TF_ProcessZeRurFull670, Validate_TF_REG670>},
    {"TF_ProcessZeRurFull780", 14u, TfAi<IPETFRegCmd780, IPETFCatmapData, TF_ProcessZeRurFull780, Validate_TF_REG780>},
    {"TF_ProcessZeRurFull880", 14u, TfAi<IPETFRegCmd880, IPETFLUTData880, TF_ProcessZeRurFull880, Validate_TF_REG880>},
    {"LRME", 5u, Lrme},
    {"ANR_FlowProcessZeRur17x", 2u,
     AnrFull<IPEANRRegCmd17x, SetDefaultVal_ANR17x, ANR_FlowProcessZeRur17x, ANR_ValidateZeRurRegs17x>},
    {"ANR_FlowProcessZeRur480", 2u,
     AnrFull<IPEANRRegCmd480, SetDefaultVal_ANR480, ANR_FlowProcessZeRur480, ANR_ValidateZeRurRegs480>},
    {"ANR_FlowProcessZeRur640", 2u,
     AnrFull<IPEANRRegCmd640, SetDefaultVal_ANR640, ANR_FlowProcessZeRur640, ANR_ValidateZeRurRegs640>},
    {"ANR_FlowProcessZeRur680", 2u,
     AnrFull<IPEANRRegCmd680, SetDefaultVal_ANR680, ANR_FlowProcessZeRur680, ANR_ValidateZeRurRegs680>},
    {"ANR_FlowProcessZeRur690", 2u,
     AnrFull<IPEANRRegCmd690, SetDefaultVal_ANR690, ANR_FlowProcessZeRur690, ANR_ValidateZeRurRegs690>},
    {"ANR_FlowProcessZeRur692", 2u,
     AnrFull<IPEANRRegCmd692, SetDefaultVal_ANR692, ANR_FlowProcessZeRur692, ANR_ValidateZeRurRegs692>},
    {"ANR_FlowProcessZeRur670", 2u,
     AnrAi<IPEANRRegCmd670, IPEANRCatmapData670, SetDefaultVal_ANR670, ANR_FlowProcessZeRur670,
           ANR_ValidateZeRurRegs670>},
    {"ANR_FlowProcessZeRur780", 2u,
     AnrAi<IPEANRRegCmd780, IPEANRCatmapData, SetDefaultVal_ANR780, ANR_FlowProcessZeRur780,
           ANR_ValidateZeRurRegs780>},
    {"ANR_FlowProcessZeRur880", 2u,
     AnrAi<IPEANRRegCmd880, IPEANRCatmapData, SetDefaultVal_ANR880, ANR_FlowProcessZeRur880,
           ANR_ValidateZeRurRegs880>},
};
// Derived from the table, so adding a row needs no second edit.
constexpr size_t kEntryCount = sizeof kEntries / sizeof kEntries[0];

// Every capability the calculators ask about (AI support among them).
void PrepareChip() { ZeRurChipInfo::Set(0x70800u, 0xFFFFFFFFu); }

}  // namespace

// The input bytes are passed on untouched; results come back only through the report.
void ExerciseZeRurRegcalc(const uint8_t* data, size_t size, ProbeReport& report) {
    RunProbeEntry(kEntries, kEntryCount, data, size, report, PrepareChip);
}

// Uses the same table as the run, so a new row or a larger variant count reaches the seeds as
// well.
std::vector<std::vector<uint8_t>> ZeRurRegcalcSeedInputs() { return ProbeEntrySeeds(kEntries, kEntryCount); }

}  // namespace zubtest
