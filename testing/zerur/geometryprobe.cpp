/*
 * Drives the geometry planners through a table of entries, each a function that turns a variant
 * number into a baseline request. An entry hands its request fields to a Mutator, applies the
 * probe input to them, calls the planner and, when the call succeeds, walks the result and reports
 * regions, sizes and numbers that break the geometry rules. A refused request simply ends that
 * part of the entry. The walkers are overloaded on the record type, so the same call descends from
 * stage to passes to mapping to region in either generation's records. The entries write the chip
 * info, which is static state, before planning, so they depend on running one at a time.
 */
#include "testing/zerur/geometryprobe.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <string>

#include "testing/zerur/snapshotedge.h"
#include "zerur/core/zerurtypes.h"
#include "zerur/geometry/zerurvbseutils.h"
#include "zerur/geometry/zurudiai.h"
#include "zerur/geometry/zurudiinternal.h"
#include "zerur/geometry/zurudistill.h"
#include "zerur/geometry/zurudistill2.h"
#include "zerur/geometry/zurudivideo2.h"
#include "zerur/geometry/zurudivideo580.h"
#include "zerur/geometry/zurudivideo680.h"

namespace zubtest {
namespace {

// The planners' result is compared with this before an output record is read. With any other value
// the entry returns or skips that part, so an output that a refused call may have left half filled
// is not judged.
constexpr uint32_t kSuccess = 0u;

// Labels one pass of a mapping, so Pass("ica1", 2) gives "ica1 pass 2". The index counts from 0,
// which makes pass 0 the first pass of the array.
std::string Pass(const std::string& what, uint32_t k) { return what + " pass " + std::to_string(k); }

// ---------------------------------------------------------------------------------------------
// Walkers over the result records
// ---------------------------------------------------------------------------------------------
void CheckValidSize(ProbeReport& report, const std::string& what, const ZeRurImageSize_t& valid,
                    const ZeRurImageSize_t& image) {
    // The comparison is strict, so a buffer that is valid as a whole passes. One side too large is
    // enough for a finding: 1920x1081 valid in a 1920x1080 image is reported, while 1920x1080 is
    // not.
    if (valid.widthPixels > image.widthPixels || valid.heightLines > image.heightLines)
        report.Finding(what + ": valid size " + std::to_string(valid.widthPixels) + "x" +
                       std::to_string(valid.heightLines) + " beyond its image " + std::to_string(image.widthPixels) +
                       "x" + std::to_string(image.heightLines));
}

// Overload for mappings whose regions are fractions of an image: the pixel size lies in a field of
// its own next to the region, and both go to the check together. The output rule defaults to
// InsideOrCover; callers pass another one only for stages that write around their image on
// purpose.
void CheckMapping(ProbeReport& report, const std::string& what, const ZurUdiIcaMapping& m, RegionRule input,
                  RegionRule output = RegionRule::InsideOrCover) {
    CheckUnitRegion(report, what + " input", m.inputImageRoi, m.inputImageSize, input);
    CheckUnitRegion(report, what + " output", m.outputImageRoi, m.outputImageSize, output);
    CheckValidSize(report, what, m.inputValidSize, m.inputImageSize);
}

// Overload for mappings in pixels. Here each region carries its own image size, so no separate
// size is passed, and the valid size is compared with the size inside the input region.
void CheckMapping(ProbeReport& report, const std::string& what, const VorEzu2IcaMapping& m, RegionRule input,
                  RegionRule output = RegionRule::InsideOrCover) {
    CheckPixelRegion(report, what + " input", m.inputImageRoi, input);
    CheckPixelRegion(report, what + " output", m.outputImageRoi, output);
    CheckValidSize(report, what, m.inputValidSize, m.inputImageRoi.imageSize);
}

// A template, so that one walker serves both generations: the type of passMapping[k] selects the
// CheckMapping overload. With numPasses 0 nothing is checked and nothing is reported.
template <typename PassMapping>
void CheckPasses(ProbeReport& report, const std::string& what, const PassMapping& pm, RegionRule input,
                 RegionRule output = RegionRule::InsideOrCover) {
    // A count above the limit is a finding, but the walk goes on. The loop tests the limit again
    // for itself, so a wild count in a result cannot drive the index past ZURUDI_MAX_ICA_PASSES
    // while the passes below it are still looked at.
    if (pm.numPasses > ZURUDI_MAX_ICA_PASSES) report.Finding(what + ": " + std::to_string(pm.numPasses) + " passes");
    for (uint32_t k = 0; k < pm.numPasses && k < ZURUDI_MAX_ICA_PASSES; ++k)
        CheckMapping(report, Pass(what, k), pm.passMapping[k], input, output);
}

// Both sides of a crop and scale are held to Inside. This is stricter than the mappings, whose
// output may also cover its image and whose input rule is chosen by the caller.
void CheckCropAndScale(ProbeReport& report, const std::string& what, const ZurUdiCropAndScale& c) {
    CheckUnitRegion(report, what + " input", c.inputImageRoi, c.inputImageSize, RegionRule::Inside);
    CheckUnitRegion(report, what + " output", c.outputImageRoi, c.outputImageSize, RegionRule::Inside);
}

void CheckCropAndScale(ProbeReport& report, const std::string& what, const VorEzu2CropAndScale& c) {
    CheckPixelRegion(report, what + " input", c.inputImageRoi, RegionRule::Inside);
    CheckPixelRegion(report, what + " output", c.outputImageRoi, RegionRule::Inside);
}

// The five windows hold fractions without a size of their own, so all of them are measured against
// mainInputSize. The dsx record brings its own input and output sizes and goes through the crop
// check instead.
void CheckStriping(ProbeReport& report, const std::string& what, const ZurUdiIpeStripingConfig& s) {
    const ZeRurImageSize_t& in = s.mainInputSize;
    CheckUnitRegion(report, what + " tfCropWindow", s.tfCropWindow, in, RegionRule::Inside);
    CheckUnitRegion(report, what + " videoOutFOV", s.videoOutFOV, in, RegionRule::Inside);
    CheckUnitRegion(report, what + " videoOutCropWindow", s.videoOutCropWindow, in, RegionRule::Inside);
    CheckUnitRegion(report, what + " displayOutFOV", s.displayOutFOV, in, RegionRule::Inside);
    CheckUnitRegion(report, what + " displayOutCropWindow", s.displayOutCropWindow, in, RegionRule::Inside);
    CheckCropAndScale(report, what + " dsx", s.dsx);
}

// Overload for the later striping record, which has an application output window. Its windows are
// still fractions of mainInputSize although the ICA passes of the same frame configuration use
// pixel regions, so the unit check is the right one here.
void CheckStriping(ProbeReport& report, const std::string& what, const VorEzu2IpeStripingConfig& s) {
    const ZeRurImageSize_t& in = s.mainInputSize;
    CheckUnitRegion(report, what + " tfCropWindow", s.tfCropWindow, in, RegionRule::Inside);
    CheckUnitRegion(report, what + " videoOutCropWindow", s.videoOutCropWindow, in, RegionRule::Inside);
    CheckUnitRegion(report, what + " displayOutCropWindow", s.displayOutCropWindow, in, RegionRule::Inside);
    CheckUnitRegion(report, what + " applicationOutCropWindow", s.applicationOutCropWindow, in, RegionRule::Inside);
    CheckCropAndScale(report, what + " dsx", s.dsx);
}

// The two rules given by the caller reach only the ICA passes. The striping windows are checked
// with fixed rules, so relaxing a stage's output to Overhang does not relax its striping.
void CheckStage(ProbeReport& report, const std::string& what, const VorEzu2IpeFrameCfg& c, RegionRule input,
                RegionRule output = RegionRule::InsideOrCover) {
    CheckPasses(report, what + " ica1", c.ica1Mapping, input, output);
    CheckPasses(report, what + " ica2", c.ica2Mapping, input, output);
    CheckStriping(report, what + " striping", c.ipeStripingInputs);
}

// Overload for the generation-580 stage. It takes no output rule, so each pass output is held to
// the default InsideOrCover. Its dzFOV is read as four consecutive floats starting at the offset,
// which relies on the size following the offset without a gap.
void CheckStage(ProbeReport& report, const std::string& what, const ZurUdiStillIPEFrameConfig& c, RegionRule input) {
    CheckPasses(report, what + " ica1", c.ica1Mapping, input);
    CheckPasses(report, what + " ica2", c.ica2Mapping, input);
    CheckFiniteArray(report, what + " dzFOV", &c.ica1Mapping.dzFOV.offset.x, 4u);
    CheckStriping(report, what + " striping", c.ipeStripingInputs);
}

// The final stage of an MFHDR capture writes, in its full pass, the sensor as seen from the zoom
// window: at a window on the sensor's edge the region starts far before its image and ends within
// the stride rounding of its end.
RegionRule FinalOutputRule(const VorEzu2IpeFrameCfg* stage, const VorEzu2IpeFrameCfg* final, ZurUdiHdrFlowMode hdr) {
    // The final stage is recognised by its address, not by its name, so both pointers have to
    // point into the same configuration object. The flow is not looked at: a multi-multi-frame
    // plan with multi-exposure HDR gets Overhang for its final stage too, and the other stages
    // keep InsideOrCover.
    const bool overhang = stage == final && hdr == ZURUDI_HDR_MULTI_EXPOSURE;
    return overhang ? RegionRule::Overhang : RegionRule::InsideOrCover;
}

// Bit 0 of each active field says whether that output has a residual region. The region of an
// inactive output is skipped, because nothing obliges the planner to leave meaningful numbers
// there.
void CheckResidual(ProbeReport& report, const std::string& what, const VorEzu2ResidualFovs& r) {
    if (r.isVidActive & 1u) CheckPixelRegion(report, what + " video", r.vidResFov, RegionRule::Inside);
    if (r.isDispActive & 1u) CheckPixelRegion(report, what + " display", r.dispResFov, RegionRule::Inside);
    if (r.isAppActive & 1u) CheckPixelRegion(report, what + " application", r.appResFov, RegionRule::Inside);
}

// A grid region comes without an image size, so it is tested against an image of 1 x 1, in which
// the fractions are their own pixel coordinates. A region whose enable bit is clear is not read at
// all.
void CheckGridRoi(ProbeReport& report, const std::string& what, const ZurUdiGridRoi& g) {
    if ((g.enabled & 1u) == 0u) return;
    const ZeRurImageSize_t unit = {1u, 1u};
    CheckUnitRegion(report, what + " crop", g.cropRoi, unit, RegionRule::Inside);
    CheckUnitRegion(report, what + " out", g.outRoi, unit, RegionRule::Inside);
}

// These three fields of view have no activity bits beside them, so all are checked each time,
// under a rule that also accepts a field covering its image.
void CheckFovs(ProbeReport& report, const std::string& what, const ZeRurIpeFovs& f) {
    CheckPixelRegion(report, what + " display", f.dispFov, RegionRule::InsideOrCover);
    CheckPixelRegion(report, what + " video", f.vidFov, RegionRule::InsideOrCover);
    CheckPixelRegion(report, what + " application", f.appFov, RegionRule::InsideOrCover);
}

// ---------------------------------------------------------------------------------------------
// Entries: each builds its baseline request, lets the input mutate it, calls and checks.
// ---------------------------------------------------------------------------------------------

// Generation 480 (and its interface over 580 from variant 6 on): snapshot, the four MFNR stages,
// MFSR.
void Still480(uint8_t variant, ProbeInput& in, ProbeReport& report) {
    // The chip info outlives the entry, so it is written before anything else; otherwise the plan
    // would depend on which entry ran before this one. Zeros replace the version and the
    // capabilities left by, for example, the video entries.
    ZeRurChipInfo::Set(0u, 0u);
    // The request lives in one struct so that a single Record call opens all its fields to the
    // mutations. The modes are kept as plain integers and are cast to their enumerations only
    // after Apply, since the input can leave values there that name no mode. The member
    // initializers are the baseline of stage 0.
    struct Args {
        int32_t flow = ZURUDI_STILL_SNAPSHOT;
        int32_t mf = ZURUDI_MF_ANCHOR;
        ZeRurImageSize_t sensor = {4000u, 3000u};
        ZeRurImageSize_t still = {4000u, 3000u};
        ZeRurImageSize_t disp = {0u, 0u};
        ZeRurImageSize_t reg = {0u, 0u};
        ZeRurRoi1x1 zoom = {{0.0f, 0.0f}, {1.0f, 1.0f}};
    } a;
    // The variant folds two choices into one number: the remainder by 6 is the stage, and 6 or
    // more selects the v2 planner. Variant 9 gives stage 3, hence the MFNR flow with multi-frame
    // mode 2, planned through v2. Stages 1 to 4 map to modes 0 to 3, and stage 5 is the MFSR flow
    // with a zoom on the middle half.
    const uint8_t stage = variant % 6u;
    if (stage >= 1u && stage <= 4u) {
        a.flow = ZURUDI_STILL_MFNR;
        a.mf = static_cast<int32_t>(stage - 1u);
        a.reg = {1920u, 1440u};
    } else if (stage == 5u) {
        a.flow = ZURUDI_STILL_MFSR;
        a.reg = {1920u, 1440u};
        a.zoom = {{0.25f, 0.25f}, {0.5f, 0.5f}};
    }
    // Decided on the baseline, before the mutations. A variant with a registration size therefore
    // still passes its pointer when the input turns the size into 0, and a variant without one
    // passes null whatever the input writes into reg.
    const bool hasReg = a.reg.widthPixels != 0u;
    const bool v2 = variant >= 6u;
    Mutator m(report);
    m.Record(a);
    m.Apply(in);
    ZurUdiStillFrameConfig cfg;
    std::memset(&cfg, 0, sizeof cfg);
    const auto flow = static_cast<ZurUdiStillFlowMode>(a.flow);
    const auto mf = static_cast<ZurUdiMultiFrameMode>(a.mf);
    // ZurUdiStillCalcFrame is overloaded: Still580 calls a form with an HDR mode and sensor data.
    // The cast names the generation-480 signature, which is needed both to pick that overload and
    // to give the two arms of the conditional one common function pointer type.
    auto planner = v2 ? &ZurUdiStillCalcFrame_v2
                      : static_cast<uint32_t (*)(ZurUdiStillFlowMode, ZurUdiMultiFrameMode, const ZeRurImageSize_t*,
                                                 const ZeRurIcaGrid_t*, const ZeRurIcaGrid_t*, const ZeRurImageSize_t*,
                                                 const ZeRurImageSize_t*, const ZeRurImageSize_t*,
                                                 const ZeRurImageSize_t*, const ZeRurRoi1x1*,
                                                 ZurUdiStillFrameConfig*)>(&ZurUdiStillCalcFrame);
    if (planner(flow, mf, &a.sensor, nullptr, nullptr, nullptr, &a.still, nullptr, hasReg ? &a.reg : nullptr,
                &a.zoom, &cfg) != kSuccess)
        return;
    // The generation-480 output check only reports: the equalize stage and flow 3 are planned and
    // returned although it refuses them (as the planner's tests pin), so its verdict is a note.
    if (!Validate_ZurUdiStillCalcFrameOutput(flow, mf, nullptr, &cfg))
        report.Note("Validate_ZurUdiStillCalcFrameOutput refuses the returned plan");
    CheckCropAndScale(report, "bpsOutFullCrop", cfg.bpsOutFullCrop);
    CheckCropAndScale(report, "bpsRegCropAndScale", cfg.bpsRegCropAndScale);
    CheckFinite(report, "offCenterH", cfg.offCenterH);
    CheckPasses(report, "ica1", cfg.ica1Mapping, RegionRule::IcaInputOpen);
    CheckPasses(report, "ica2", cfg.ica2Mapping, RegionRule::IcaInputOpen);
    CheckFiniteArray(report, "dzFOV", &cfg.ica1Mapping.dzFOV.offset.x, 4u);
    CheckMapping(report, "cvpIcaMapping", cfg.cvpIcaMapping, RegionRule::IcaInputOpen);
    CheckStriping(report, "striping", cfg.ipeStripingInputs);
    // Reads four floats from the first coordinate on, so the two scale values and the two centre
    // values are covered in one call. This holds only while coarseCenter directly follows
    // coarse2fullScale in the record; the same reading is used for the other plans that have this
    // pair.
    CheckFiniteArray(report, "coarse2fullScale and coarseCenter", &cfg.coarse2fullScale.x, 4u);
}

// The initializers describe variant 0, a plain snapshot of the full 4000x3000 sensor without zoom;
// Still580 overrides only what a variant changes. As the whole object is recorded, a field added
// here becomes open to the mutations as well.
struct Request580 {
    int32_t flow = ZURUDI_STILL_SNAPSHOT;
    int32_t hdr = ZURUDI_HDR_NONE;
    ZurUdiSensorData sensor = {{4000u, 3000u}};
    ZurUdiIpeParams ipe = {{4000u, 3000u}, {0u, 0u}};
    ZeRurImageSize_t reg = {0u, 0u};
    ZeRurRoi1x1 zoom = {{0.0f, 0.0f}, {1.0f, 1.0f}};
    float fovc = 0.0f;
    uint32_t flags = 0u;
};

// All three stages are walked whatever the flow was. A stage with a pass count of 0 adds no pass
// checks, but its dzFOV and striping windows are still examined, so a planner has to leave
// acceptable values in the stages it does not use.
void CheckPlan580(ProbeReport& report, const ZurUdiStillMFFrameConfig& c) {
    CheckCropAndScale(report, "bpsOutFullCrop", c.bpsOutFullCrop);
    CheckCropAndScale(report, "bpsRegCropAndScale", c.bpsRegCropAndScale);
    CheckGridRoi(report, "icaGridRoi", c.icaGridRoi);
    CheckMapping(report, "cvpIcaMapping", c.cvpIcaMapping, RegionRule::IcaInputOpen);
    CheckFiniteArray(report, "coarse2fullScale and coarseCenter", &c.coarse2fullScale.x, 4u);
    CheckStage(report, "mfAnchor", c.mfAnchor, RegionRule::IcaInputOpen);
    CheckStage(report, "mfBlend", c.mfBlend, RegionRule::IcaInputOpen);
    CheckStage(report, "mfFinal", c.mfFinal, RegionRule::IcaInputOpen);
}

// Generation 580: snapshot, MFNR, MFSR, the first HDR exposure, a zoomed snapshot.
void Still580(uint8_t variant, ProbeInput& in, ProbeReport& report) {
    ZeRurChipInfo::Set(0u, 0u);
    Request580 r;
    // Variant 0 takes the default branch and keeps the struct's initial values. The zoom of
    // variants 2 and 4 is the centred half of the sensor: offset 0.25 and size 0.5 leave 0.25 on
    // the far side too.
    switch (variant) {
        case 1:
            r.flow = ZURUDI_STILL_MFNR;
            r.reg = {1920u, 1440u};
            break;
        case 2:
            r.flow = ZURUDI_STILL_MFSR;
            r.reg = {960u, 720u};
            r.zoom = {{0.25f, 0.25f}, {0.5f, 0.5f}};
            break;
        case 3:
            r.hdr = ZURUDI_HDR_MULTI_EXPOSURE;
            r.reg = {1920u, 1440u};
            break;
        case 4:
            r.zoom = {{0.25f, 0.25f}, {0.5f, 0.5f}};
            r.ipe.dispOutSize = {1920u, 1440u};
            break;
        default:
            break;
    }
    // Taken from the baseline and not from the mutated size, as in Still480: whether the planner
    // gets a registration pointer depends on the variant alone, so the input can try a size of 0
    // behind a valid pointer.
    const bool hasReg = r.reg.widthPixels != 0u;
    Mutator m(report);
    m.Record(r);
    m.Apply(in);
    ZurUdiStillMFFrameConfig cfg;
    std::memset(&cfg, 0, sizeof cfg);
    const auto flow = static_cast<ZurUdiStillFlowMode>(r.flow);
    const auto hdr = static_cast<ZurUdiHdrFlowMode>(r.hdr);
    if (ZurUdiStillCalcFrame(flow, hdr, &r.sensor, nullptr, nullptr, &r.ipe, hasReg ? &r.reg : nullptr, &r.zoom,
                             r.fovc, r.flags, &cfg) != kSuccess)
        return;
    // Derived from the flow after the mutations, because the validator has to judge the plan that
    // was really requested. If the input turns the snapshot baseline into MFNR, the plan is
    // validated as a multi-frame one.
    const bool multiFrame = flow == ZURUDI_STILL_MFNR || flow == ZURUDI_STILL_MFSR;
    CheckValidator(report, "Validate_ZurUdiStillCalcFrameOutput",
                   Validate_ZurUdiStillCalcFrameOutput(multiFrame, hdr == ZURUDI_HDR_MULTI_EXPOSURE,
                                                       &r.ipe.dispOutSize, &cfg));
    CheckPlan580(report, cfg);
}

// Generation 580: the HDR blend of two or three exposures.
void StillHdr580(uint8_t variant, ProbeInput& in, ProbeReport& report) {
    ZeRurChipInfo::Set(0u, 0u);
    // All three registration sizes are recorded, also for two exposures. The third is then mutated
    // without effect, since the planner gets null for it, and the layout of the recorded fields
    // stays the same for both variants.
    struct Args {
        ZurUdiSensorData sensor = {{4000u, 3000u}};
        ZeRurImageSize_t regs[3] = {{1920u, 1440u}, {1920u, 1440u}, {1920u, 1440u}};
        ZurUdiIpeParams ipe = {{4000u, 3000u}, {0u, 0u}};
        ZeRurRoi1x1 zoom = {{0.0f, 0.0f}, {1.0f, 1.0f}};
        float fovc = 0.0f;
        uint32_t flags = 0u;
    } a;
    const bool three = variant == 1u;
    Mutator m(report);
    m.Record(a);
    m.Apply(in);
    // The records live on the heap and are released by unique_ptr on the early return as well. The
    // parentheses after the type ask for value-initialization, so a plain struct starts as zeros
    // and not with whatever the memory held.
    std::unique_ptr<ZurUdiStillHDRBlendFrameConfig> blend(new ZurUdiStillHDRBlendFrameConfig());
    std::unique_ptr<ZurUdiStillIPEFrameConfig> last(new ZurUdiStillIPEFrameConfig());
    if (ZurUdiStillHdrCalcFrame(&a.sensor, nullptr, nullptr, &a.regs[0], &a.regs[1], three ? &a.regs[2] : nullptr,
                                &a.ipe, &a.zoom, a.fovc, a.flags, blend.get(), last.get()) != kSuccess)
        return;
    // The variant sets how many exposures are both validated and walked. With two exposures, the
    // mappings of the third are left alone, because no registration size was given from which they
    // could be planned.
    const unsigned exposures = three ? 3u : 2u;
    CheckValidator(report, "Validate_ZurUdiStillHdrCalcFrameOutput",
                   Validate_ZurUdiStillHdrCalcFrameOutput(exposures, blend.get(), last.get()));
    for (unsigned k = 0; k < exposures; ++k) {
        CheckPasses(report, "expIcaMapping " + std::to_string(k), blend->ipeHdrBlend.expIcaMapping[k],
                    RegionRule::IcaInputOpen);
        CheckMapping(report, "expCvpIcaMapping " + std::to_string(k), blend->zirHdrBlend.expCvpIcaMapping[k],
                     RegionRule::IcaInputOpen);
    }
    CheckStriping(report, "blend striping", blend->ipeHdrBlend.ipeStripingInputs);
    CheckFiniteArray(report, "coarse2fullScale and coarseCenter", &blend->zirHdrBlend.coarse2fullScale.x, 4u);
    CheckStage(report, "hdrLast", *last, RegionRule::IcaInputOpen);
}

// Generation 680: multi-multi-frame (with and without HDR) on the 0x60800 chip; MFNR, MFSR and
// the HDR snapshot on 0x50800; the HDR snapshot with super-resolution at the sensor's far edge on
// 0x60800.
void Still680(uint8_t variant, ProbeInput& in, ProbeReport& report) {
    // The baseline window is centred: 2000 pixels of 4000 leave 1000 on each side, and 1500 lines
    // of 3000 leave 750. Zoom, registration size and output sizes are separate fields, so the
    // input can make them disagree with one another.
    struct Args {
        int32_t flow = ZURUDI_STILL_MMF;
        int32_t hdr = ZURUDI_HDR_NONE;
        ZurUdiSensorData sensor = {{4000u, 3000u}};
        ZeRurImageSize_t ldSize = {4000u, 3000u};
        VorEzu2IpeParams ipe = {{4000u, 3000u}, {1920u, 1080u}, {0u, 0u}};
        ZeRurImageSize_t reg = {1000u, 750u};
        ZeRurROI_t zoom = {{4000u, 3000u}, {1000.0f, 750.0f}, {2000.0f, 1500.0f}};
        float fovcRatio = 0.05f;
        float maxSR = 2.0f;
        uint32_t flags = 0u;
        float noxMLds = 0.0f;
    } a;
    uint32_t chip = 0x60800u;
    switch (variant) {
        case 1:
            a.hdr = ZURUDI_HDR_MULTI_EXPOSURE;
            break;
        case 2:
            chip = 0x50800u;
            a.flow = ZURUDI_STILL_MFNR;
            a.maxSR = 1.0f;
            break;
        case 3:
            chip = 0x50800u;
            a.flow = ZURUDI_STILL_MFSR;
            break;
        case 4:
            chip = 0x50800u;
            a.flow = ZURUDI_STILL_SNAPSHOT;
            a.hdr = ZURUDI_HDR_MULTI_EXPOSURE;
            a.maxSR = 1.0f;
            // Unlike Still580, this entry hands over the registration pointer in each variant. The
            // HDR snapshot without registration is therefore expressed by a size of 0 x 0 and not
            // by null.
            a.reg = {0u, 0u};
            break;
        case 5:
            // The HDR snapshot with super-resolution, its window at the sensor's far edge.
            a.flow = ZURUDI_STILL_SNAPSHOT;
            a.hdr = ZURUDI_HDR_MULTI_EXPOSURE;
            a.ipe = {{4000u, 3000u}, {1920u, 1440u}, {0u, 0u}};
            a.zoom = {{4000u, 3000u}, {892.0f, 1430.0f}, {1617.0f, 1213.0f}};
            a.fovcRatio = 0.0f;
            a.maxSR = 1.41776848f;
            break;
        default:
            break;
    }
    // Comes after the switch because the variant picks the chip: 0x50800 for variants 2 to 4 and
    // 0x60800 for the rest. It has to stay ahead of the planner call.
    ZeRurChipInfo::Set(chip, 0u);
    Mutator m(report);
    m.Record(a);
    m.Apply(in);
    std::unique_ptr<VorEzu2StillMFFrameConfig> cfg(new VorEzu2StillMFFrameConfig());
    if (ZurUdiStillCalcFrame680(static_cast<ZurUdiStillFlowMode>(a.flow), static_cast<ZurUdiHdrFlowMode>(a.hdr),
                                &a.sensor, nullptr, &a.ldSize, &a.ipe, &a.reg, &a.zoom, a.fovcRatio, a.maxSR, a.flags,
                                a.noxMLds, cfg.get()) != kSuccess)
        return;
    const VorEzu2StillMFFrameConfig& c = *cfg;
    CheckCropAndScale(report, "bpsOutFullCrop", c.bpsOutFullCrop);
    CheckCropAndScale(report, "bpsRegCropAndScale", c.bpsRegCropAndScale);
    CheckGridRoi(report, "icaGridRoi", c.icaGridRoi);
    CheckMapping(report, "zirIcaMapping", c.zirIcaMapping, RegionRule::IcaInputOpen);
    CheckFiniteArray(report, "coarse2fullScale and coarseCenter", &c.coarse2fullScale.x, 4u);
    // The stages are listed by name and address so that one loop treats them alike and findings
    // name the stage. The addresses also identify the final stage for FinalOutputRule, so the
    // table must point into the same object as &c.mfFinal and must not hold copies.
    const struct {
        const char* name;
        const VorEzu2IpeFrameCfg* stage;
    } stages[] = {{"mfAnchor", &c.mfAnchor}, {"mfBlend", &c.mfBlend},   {"mfEqualization", &c.mfEqualization},
                  {"mfFinal", &c.mfFinal},   {"noxDsCfg", &c.noxDsCfg}, {"noxUsCfg", &c.noxUsCfg},
                  {"noxAlgmUsCfg", &c.noxAlgmUsCfg}};
    for (const auto& s : stages)
        CheckStage(report, s.name, *s.stage, RegionRule::IcaInputOpen,
                   FinalOutputRule(s.stage, &c.mfFinal, static_cast<ZurUdiHdrFlowMode>(a.hdr)));
    CheckResidual(report, "residualFovs", c.residualFovs);
    // The extra crop check applies to the HDR snapshot only. The condition reads the mutated
    // request, so an input that turns another flow into an HDR snapshot gets the check, and one
    // that leaves that flow drops it.
    if (a.flow == ZURUDI_STILL_SNAPSHOT && a.hdr == ZURUDI_HDR_MULTI_EXPOSURE)
        CheckSnapshotCrops(report, "mfFinal", c.mfFinal);
}

// Generation 780: multi-multi-frame, the HDR snapshot, MMF with HDR, a 1080p MMF, the HDR snapshot
// at the sensor's far edge.
void Still780(uint8_t variant, ProbeInput& in, ProbeReport& report) {
    ZeRurChipInfo::Set(0x70800u, 0u);
    VorEzu2StillFrameIn r;
    // Clears the complete request first. Fields that are not set below, and any padding between
    // fields, then hold the same bytes on each run, so a given input leads to the same request
    // each time.
    std::memset(&r, 0, sizeof r);
    r.flowMode = ZURUDI_STILL_MMF;
    r.hdrMode = ZURUDI_HDR_NONE;
    r.zoomWindow = {{4000u, 3000u}, {1000.0f, 750.0f}, {2000.0f, 1500.0f}};
    r.ipeParams.outSize = {4000u, 3000u};
    r.ipeParams.dispSize = {1920u, 1080u};
    r.regOutSize = {1000u, 750u};
    r.fovcRatio = 0.05f;
    r.maxSR = 2.0f;
    switch (variant) {
        case 1:
            r.flowMode = ZURUDI_STILL_SNAPSHOT;
            r.hdrMode = ZURUDI_HDR_MULTI_EXPOSURE;
            break;
        case 2:
            r.hdrMode = ZURUDI_HDR_MULTI_EXPOSURE;
            break;
        case 3:
            // A 1080p window of 0.8 of each side, centred: 1920 - 1536 leaves 384, so 192 on the
            // left, and 1080 - 864 leaves 216, so 108 at the top.
            r.zoomWindow = {{1920u, 1080u}, {192.0f, 108.0f}, {1536.0f, 864.0f}};
            r.ipeParams.outSize = {1920u, 1080u};
            r.regOutSize = {960u, 540u};
            r.fovcRatio = 0.0f;
            r.maxSR = 1.5f;
            break;
        case 4:
            // The HDR snapshot of a window that ends less than a pixel short of the sensor's far edge.
            r.flowMode = ZURUDI_STILL_SNAPSHOT;
            r.hdrMode = ZURUDI_HDR_MULTI_EXPOSURE;
            // The window ends at 3003.9972 + 6244 = 9247.9972 of 9248 pixels and at 2255.99878 +
            // 4688 = 6943.99878 of 6944 lines. That is about 0.003 and 0.001 short of the edges,
            // where a rounding step can land on either side of the limit.
            r.zoomWindow = {{9248u, 6944u}, {3003.9972f, 2255.99878f}, {6244.0f, 4688.0f}};
            r.ipeParams.outSize = {9248u, 6944u};
            r.ipeParams.dispSize = {1920u, 1440u};
            r.fovcRatio = 0.0f;
            r.maxSR = 1.6289f;
            break;
        default:
            break;
    }
    Mutator m(report);
    m.Record(r);
    m.Apply(in);
    std::unique_ptr<VorEzu2StillFrameConfig> cfg(new VorEzu2StillFrameConfig());
    // The request keeps its modes as typed fields, so no cast is needed here, and the mutated r
    // itself is what the planner sees. The checks below read r again to learn which rules apply.
    if (VorEzu2StillCalcFrame(&r, cfg.get()) != kSuccess) return;
    const VorEzu2StillFrameConfig& c = *cfg;
    CheckCropAndScale(report, "bpsOutFullCrop", c.bpsOutFullCrop);
    CheckCropAndScale(report, "bpsRegCropAndScale", c.bpsRegCropAndScale);
    CheckGridRoi(report, "icaGridRoi", c.icaGridRoi);
    CheckPixelRegion(report, "zirIcaInputRoi", c.zirIcaInputRoi, RegionRule::IcaInputOpen);
    const struct {
        const char* name;
        const VorEzu2IpeFrameCfg* stage;
    } stages[] = {{"mfAnchor", &c.mfAnchor}, {"mfBlend", &c.mfBlend},   {"mfEqualization", &c.mfEqualization},
                  {"mfFinal", &c.mfFinal},   {"noxDsCfg", &c.noxDsCfg}, {"noxUsCfg", &c.noxUsCfg}};
    for (const auto& s : stages)
        CheckStage(report, s.name, *s.stage, RegionRule::IcaInputOpen,
                   FinalOutputRule(s.stage, &c.mfFinal, r.hdrMode));
    CheckResidual(report, "residualFovs", c.residualFovs);
    // The flow alone decides here, whereas Still680 also asks for multi-exposure HDR. A snapshot
    // without HDR is thus held to the crop rules in this generation.
    if (r.flowMode == ZURUDI_STILL_SNAPSHOT) CheckSnapshotCrops(report, "mfFinal", c.mfFinal);
}

// The generation-580 video stream: a single-sensor IFE stream and its EIS margins.
struct Video580Stream {
    // The baseline of stream variant 0: one 3840x2160 sensor, a 1920x1080 output and no EIS. Flow,
    // HDR mode and port are integers for the mutations' sake and are cast where the planner is
    // called. Video580Baseline changes single fields on top of these values.
    int32_t flow = ZURUDI_VIDEO_NO_EIS_IPE_UNDISTORTED;
    int32_t hdr = ZURUDI_HDR_NONE;
    ZurUdiSensorData sensor = {{3840u, 2160u}};
    uint32_t numSensors = 1u;
    uint32_t cur = 0u;
    int32_t port = ZURUDI_IFE_PORT_0;
    ZeRurImageSize_t fd = {0u, 0u};
    ZurUdiIpeParams ipe = {{1920u, 1080u}, {0u, 0u}};
    uint32_t ipeLen = 1u;
    float vsr = 1.0f;
    ZurUdiEisParams eis = {{0.0f, 0.0f}, {0.0f, 0.0f}};
    float fovc = 0.0f;
    uint32_t flags = 0u;

    // The counts the set-up is called with: the probe holds one sensor and one IPE record.
    uint32_t Sensors() const { return numSensors > 1u ? 1u : numSensors; }
    // The planner gets a pointer to a single record together with this count, so a mutated count
    // of 5 is passed as 1 to keep it from indexing further. A count of 0 goes through unchanged,
    // so the empty list is still tried.
    uint32_t IpeRecords() const { return ipeLen > 1u ? 1u : ipeLen; }
};

// The frame: a centred zoom window, EIS output, factors.
struct Video580Frame {
    // The zoom and the VSR limit given here are placeholders, since Video580Baseline writes both
    // for each variant. The other factors are the same in all variants until the input changes
    // them.
    ZeRurRoi1x1 zoom = {{0.0f, 0.0f}, {1.0f, 1.0f}};
    float eisVsVsr = 0.5f;
    float vsrLimit = 1.0f;
    ZeRurImageSize_t eisOut = {1920u, 1080u};
    float eisFovc = 0.1f;
    float cvpDsRatio = 1.0f;
    float ipeFovc = 0.1f;
};

// Baseline `variant`: the stream of variant % 7, the frame of the stream tests (zoom, shift, VSR
// limit) of variant / 7.
void Video580Baseline(uint8_t variant, Video580Stream& s, Video580Frame& f) {
    // The remainder by 7 picks the stream, and the quotient picks the frame below. Variant 23, for
    // example, is stream 2 (inline EIS with margins of 0.0625 and a VSR of 1.2) with frame 3.
    switch (variant % 7u) {
        case 1:
            s.flow = ZURUDI_VIDEO_WITH_INLINE_EIS;
            s.eis = {{0.02f, 0.02f}, {0.02f, 0.02f}};
            break;
        case 2:
            s.flow = ZURUDI_VIDEO_WITH_INLINE_EIS;
            s.eis = {{0.0625f, 0.0625f}, {0.0625f, 0.0625f}};
            s.vsr = 1.2f;
            break;
        case 3:
            s.flow = ZURUDI_VIDEO_EIS_POST_IPE_UNDISTORTED;
            s.eis = {{0.1f, 0.1f}, {0.1f, 0.1f}};
            break;
        case 4:
            s.vsr = 1.2f;
            break;
        case 5:
            s.hdr = ZURUDI_HDR_MULTI_EXPOSURE;
            break;
        case 6:
            s.fd = {640u, 360u};
            break;
        default:
            break;
    }
    // Each row holds the window's size, its shift and the VSR limit. The size and the limit are
    // copied as they are; the shift is a share of the room the window leaves free, not a fraction
    // of the image.
    static constexpr float kFrames[][3] = {{1.0f, 0.0f, 1.0f},  {0.8f, 0.0f, 1.1f}, {0.5f, 0.1f, 1.2f},
                                           {0.25f, -0.2f, 1.0f}, {0.5f, 0.0f, 1.0f}, {1.0f, 0.0f, 1.2f}};
    const float* fr = kFrames[(variant / 7u) % 6u];
    // Half of the free room centres the window, and the shift moves it by a share of that room.
    // For size 0.25 and shift -0.2 the room is 0.75, so the offset is 0.375 - 0.15 = 0.225 and the
    // window ends at 0.475. Shifts between -0.5 and 0.5 keep the window inside the image.
    const float o = (1.0f - fr[0]) * 0.5f + (1.0f - fr[0]) * fr[1];
    f.zoom = {{o, o}, {fr[0], fr[0]}};
    f.vsrLimit = fr[2];
}

ZurUdiVideoFlowMode FlowOf(const Video580Stream& s) { return static_cast<ZurUdiVideoFlowMode>(s.flow); }
ZurUdiHdrFlowMode HdrOf(const Video580Stream& s) { return static_cast<ZurUdiHdrFlowMode>(s.hdr); }

// Passes the limited counts and not the raw fields. Video580StreamPasses uses the same ones, which
// matters because the stream check has to judge exactly the request that was planned.
uint32_t InitVideo580Stream(const Video580Stream& s, ZurUdiVideoIfeStreamCfg* stream) {
    return ZurUdiVideoIfeStreamInit(FlowOf(s), HdrOf(s), &s.sensor, s.Sensors(), s.cur,
                                    static_cast<ZurUdiVideoStreamIfePort>(s.port), nullptr, &s.fd, nullptr, &s.ipe,
                                    s.IpeRecords(), s.vsr, &s.eis, s.fovc, s.flags, nullptr, stream);
}

// The stream check over the set-up's request with the face-detection size and EIS margins given.
bool Video580StreamPasses(const Video580Stream& s, const ZeRurImageSize_t* fd, const ZurUdiEisParams* eis,
                          ZurUdiVideoIfeStreamCfg* stream) {
    // The face-detection size and the margins are parameters so that the check can be repeated
    // with those two replaced while the rest of the request stays as planned. The result is
    // compared with 1, so any other return value counts as a refusal.
    return Validate_ZurUdiVideoIfeStreamInit(FlowOf(s), HdrOf(s), &s.sensor, s.Sensors(), s.cur,
                                             static_cast<ZurUdiVideoStreamIfePort>(s.port), nullptr, fd, &s.ipe,
                                             s.IpeRecords(), s.vsr, eis, s.fovc, s.flags, nullptr, stream) == 1;
}

void CheckVideo580Stream(ProbeReport& report, const Video580Stream& s, ZurUdiVideoIfeStreamCfg* stream) {
    if (!Video580StreamPasses(s, &s.fd, &s.eis, stream)) {
        // The set-up follows its Part where the stream check is stricter: a face-detection size out
        // of range is only logged, and any EIS margin from 0 up (in a flow without EIS, any margin)
        // is taken. A refusal that goes away with those inputs made acceptable is a note.
        ZurUdiEisParams eis = s.eis;
        // Written as "v >= lo" on purpose: a comparison with NaN is false, so a NaN margin is also
        // replaced by the lower bound and cannot keep the second check from passing.
        const auto atLeast = [](float v, float lo) { return v >= lo ? v : lo; };
        eis.minMarginRatio = {atLeast(eis.minMarginRatio.x, 0.01f), atLeast(eis.minMarginRatio.y, 0.01f)};
        // The required margin is raised to the minimum margin just adjusted, so the order of the
        // two lines matters. A minimum of 0.004 with a required margin of 0 becomes 0.01 for both;
        // a minimum of 0.02 with 0.015 becomes 0.02 for both.
        eis.reqMarginRatio = {atLeast(eis.reqMarginRatio.x, eis.minMarginRatio.x),
                              atLeast(eis.reqMarginRatio.y, eis.minMarginRatio.y)};
        const ZurUdiEisParams none = {{0.0f, 0.0f}, {0.0f, 0.0f}};
        const ZeRurImageSize_t noFd = {0u, 0u};
        // Two relaxed attempts: first with the margins raised, then with all margins 0 for flows
        // that want none. Neither requests a face-detection output. If either passes, the refusal
        // came from those inputs and is only noted; if both fail, something else in the plan is
        // refused and the validator's failure is reported.
        if (Video580StreamPasses(s, &noFd, &eis, stream) || Video580StreamPasses(s, &noFd, &none, stream))
            report.Note("Validate_ZurUdiVideoIfeStreamInit refuses a face-detection size or EIS margin the set-up takes");
        else
            CheckValidator(report, "Validate_ZurUdiVideoIfeStreamInit", false);
    }
    // The private context's windows: the nine minimum windows hold NaN on the baselines, which
    // the issue leaves open; noted.
    for (uint32_t k = 0; k < 9u; ++k) {
        const ZurUdi::ROI& w = stream->ctx.minROI_OUT[k];
        if (!std::isfinite(w.Offset.x) || !std::isfinite(w.Offset.y) || !std::isfinite(w.Size.x) ||
            !std::isfinite(w.Size.y))
            report.Note("ctx.minROI_OUT[" + std::to_string(k) + "] is not finite");
    }
}

void CheckVideo580Ife(ProbeReport& report, ZurUdiVideoFlowMode flow, const Video580Frame& f,
                      const ZurUdiVideoIfeFrameCfg& ife) {
    // The larger side of the window gives the smaller zoom ratio. A window of 0.5 by 0.25 is
    // handed to the validator as 1 / 0.5 = 2, not as 4.
    const float zoom = std::fmax(f.zoom.size.x, f.zoom.size.y);
    CheckValidator(report, "Validate_ZurUdiVideoIfeCalcFrame",
                   Validate_ZurUdiVideoIfeCalcFrame(flow, 1.0f / zoom, false, &ife) == 1);
    CheckCropAndScale(report, "ifeFullCropAndScale", ife.ifeFullCropAndScale);
    CheckCropAndScale(report, "ifeDSXCropAndScale", ife.ifeDSXCropAndScale);
    CheckCropAndScale(report, "ifeFdCropAndScale", ife.ifeFdCropAndScale);
    CheckGridRoi(report, "icaGridRoi", ife.icaGridRoi);
}

// Plans the EIS windows from the IFE frame. A refusal returns from this helper only, so the CVP
// and IPE calculations, which do not use the EIS result, still run on the same frame.
void CheckVideo580Eis(ProbeReport& report, const Video580Frame& f, const ZurUdiVideoIfeFrameCfg& ife) {
    ZurUdiVideoEisFrameCfg eis{};
    if (ZurUdiVideoEisCalcFrame(&ife, &f.eisOut, nullptr, nullptr, f.eisFovc, &eis) != kSuccess) return;
    CheckValidator(report, "Validate_ZurUdiVideoEisCalcFrame", Validate_ZurUdiVideoEisCalcFrame(&eis) == 1);
    // Reads 20 consecutive floats starting at the first window's offset. The count has to follow
    // the record: adding a window or placing a field of another type between them would make the
    // check read the wrong values.
    CheckFiniteArray(report, "eis windows", &eis.eisConfig.preCropDistorted.offset.x, 20u);
}

// Needs both the CVP stream configuration and the IFE frame, so the caller runs it only when the
// CVP set-up has succeeded. The downscale ratio comes from the mutated frame fields.
void CheckVideo580Cvp(ProbeReport& report, const ZurUdiVideoCvpStreamCfg& cvp, const Video580Frame& f,
                      const ZurUdiVideoIfeFrameCfg& ife) {
    ZurUdiVideoCvpFrameCfg cvpFrame{};
    if (ZurUdiVideoCvpCalcFrame(&cvp, &ife, f.cvpDsRatio, &cvpFrame) != kSuccess) return;
    CheckValidator(report, "Validate_ZurUdiVideoCvpCalcFrame", Validate_ZurUdiVideoCvpCalcFrame(&cvpFrame) == 1);
    CheckMapping(report, "cvpIcaMapping", cvpFrame.cvpIcaMapping, RegionRule::IcaInputOpen);
    CheckFiniteArray(report, "coarse2fullScale and coarseCenter", &cvpFrame.coarse2fullScale.x, 4u);
}

void CheckVideo580Ipe(ProbeReport& report, const ZurUdiVideoIpeStreamCfg& ipe, const Video580Frame& f,
                      const ZurUdiVideoIfeFrameCfg& ife) {
    std::unique_ptr<ZurUdiVideoIpeFrameCfg> ipeFrame(new ZurUdiVideoIpeFrameCfg());
    if (ZurUdiVideoIpeCalcFrame(&ipe, &ife, f.ipeFovc, nullptr, ipeFrame.get()) != kSuccess) return;
    CheckValidator(report, "Validate_ZurUdiVideoIpeCalcFrame", Validate_ZurUdiVideoIpeCalcFrame(ipeFrame.get()) == 1);
    CheckPasses(report, "ipe ica1", ipeFrame->ica1Mapping, RegionRule::IcaInputOpen);
    CheckPasses(report, "ipe ica2", ipeFrame->ica2Mapping, RegionRule::IcaInputOpen);
    CheckStriping(report, "ipe striping", ipeFrame->ipeStripingInputs);
}

// One call fills two plans, the combining one and that of a single exposure, and they are
// validated as a pair. Each has its own buffer, since one shared record would let the second plan
// overwrite the first.
void CheckVideo580IpeHdr(ProbeReport& report, const ZurUdiVideoIpeStreamCfg& ipe, const ZurUdiVideoIfeFrameCfg& ife) {
    std::unique_ptr<ZurUdiVideoIpeFrameCfg> combine(new ZurUdiVideoIpeFrameCfg());
    std::unique_ptr<ZurUdiVideoIpeFrameCfg> sl(new ZurUdiVideoIpeFrameCfg());
    if (ZurUdiVideoIpeHdrCalcFrame(&ipe, &ife, combine.get(), sl.get()) != kSuccess) return;
    CheckValidator(report, "Validate_ZurUdiVideoIpeHdrCalcFrame",
                   Validate_ZurUdiVideoIpeHdrCalcFrame(combine.get(), sl.get()) == 1);
    CheckPasses(report, "hdr combine ica1", combine->ica1Mapping, RegionRule::IcaInputOpen);
    CheckPasses(report, "hdr exposure ica1", sl->ica1Mapping, RegionRule::IcaInputOpen);
    CheckStriping(report, "hdr combine striping", combine->ipeStripingInputs);
}

// The generation-580 video chain: stream set-up, CVP and IPE stream set-up, then one frame
// through the IFE, EIS, CVP and IPE calculations (and the HDR IPE).
void Video580(uint8_t variant, ProbeInput& in, ProbeReport& report) {
    // Both static fields are written directly here, while the other entries go through
    // ZeRurChipInfo::Set. They keep their values after the entry returns, which is why each entry
    // sets its own at the start.
    ZeRurChipInfo::s_zorvaVersion = 0x50800u;
    ZeRurChipInfo::s_capabilities = 0x500u;
    Video580Stream s;
    Video580Frame f;
    // The baseline has to be in place before Apply. Run afterwards, it would overwrite the mutated
    // zoom and VSR limit, and for some variants the mutated flow, margins or sizes.
    Video580Baseline(variant, s, f);
    Mutator m(report);
    m.Record(s);
    m.Record(f);
    m.Apply(in);
    std::unique_ptr<ZurUdiVideoIfeStreamCfg> stream(new ZurUdiVideoIfeStreamCfg());
    if (InitVideo580Stream(s, stream.get()) != kSuccess) return;
    // Extends the entry's name so that findings from here on tell how far the chain got. The
    // suffixes add up: once the frame part begins, the name ends in " stream frame".
    report.entry += " stream";
    CheckVideo580Stream(report, s, stream.get());
    ZurUdiVideoCvpStreamCfg cvp{};
    // The two set-ups are independent consumers of the IFE stream, so their results are remembered
    // instead of ending the entry. If the CVP is refused, the IFE, EIS and IPE checks still run;
    // if the IPE is refused, the frame goes as far as the CVP.
    const bool cvpOk = ZurUdiVideoCvpStreamInit(stream.get(), &cvp) == kSuccess;
    std::unique_ptr<ZurUdiVideoIpeStreamCfg> ipe(new ZurUdiVideoIpeStreamCfg());
    const bool ipeOk = ZurUdiVideoIpeStreamInit(stream.get(), &s.ipe, ipe.get()) == kSuccess;
    if (ipeOk) CheckValidator(report, "Validate_ZurUdiVideoIpeInit", Validate_ZurUdiVideoIpeInit(&s.ipe, ipe.get()) == 1);

    report.entry += " frame";
    std::unique_ptr<ZurUdiVideoIfeFrameCfg> ife(new ZurUdiVideoIfeFrameCfg());
    // The IFE frame feeds the EIS, CVP and IPE calculations, so nothing after this call can run
    // without it. It is planned from the stream set up above, which has to stay alive and
    // unchanged until the end of the entry.
    if (ZurUdiVideoIfeCalcFrame(stream.get(), &f.zoom, nullptr, nullptr, nullptr, f.eisVsVsr, f.vsrLimit, 1u,
                                ife.get()) != kSuccess)
        return;
    CheckVideo580Ife(report, FlowOf(s), f, *ife);
    CheckVideo580Eis(report, f, *ife);
    if (cvpOk) CheckVideo580Cvp(report, cvp, f, *ife);
    if (!ipeOk) return;
    CheckVideo580Ipe(report, *ipe, f, *ife);
    // The HDR plan is added to the normal one and does not replace it. The mode is the one the
    // stream was set up with, including what the mutations made of it.
    if (HdrOf(s) == ZURUDI_HDR_MULTI_EXPOSURE) CheckVideo580IpeHdr(report, *ipe, *ife);
}

// Builds the stream request for Video2 and Zir. Variants 4 and 2 replace the size in the input,
// the video output and the largest field of view together, because the three have to agree for a
// baseline to be accepted. In variant 2 the display output is a sixteenth of the input on each
// side: 7680 / 480 = 4320 / 270 = 16.
VorEzu2InitIn VideoStream(uint8_t variant) {
    VorEzu2InitIn in;
    std::memset(&in, 0, sizeof in);
    uint32_t w = 1920u;
    uint32_t h = 1080u;
    if (variant == 4u) {
        w = 448u;
        h = 416u;
    }
    in.inputImageSize = {w, h};
    in.inputMaxFov = {static_cast<float>(w), static_cast<float>(h)};
    in.videoOutSize = {w, h};
    in.maxInitVsr = 1.0f;
    switch (variant) {
        case 1:
            in.maxInitVsr = 1.25f;
            break;
        case 2:
            in.inputImageSize = in.videoOutSize = {7680u, 4320u};
            in.inputMaxFov = {7680.0f, 4320.0f};
            in.displayOutSize = {480u, 270u};
            break;
        case 3:
            in.displayOutSize = {1280u, 720u};
            break;
        case 5:
            in.videoOutSize = {3840u, 2160u};
            break;
        case 6:
            in.hdrMode = ZURUDI_HDR_MULTI_EXPOSURE;
            break;
        default:
            break;
    }
    return in;
}

// Judges a stream in two rounds: the request as it is, then a copy with the tolerated deviations
// removed. Only the copy is edited, so the caller's request and the planned stream stay untouched
// for the frame that follows.
void CheckStream(ProbeReport& report, const VorEzu2InitIn& in, const VorEzu2StreamCfg& s) {
    if (Validate_VorEzu2Init(&in, &s) != 1) {
        // The set-up plans an output with one zero side as not defined, plans a stream without a
        // video output, and takes a largest field of view up to 0.001 past the input image (it
        // checks the field rounded up to even pixels after taking 0.001 off); the stream check
        // takes only 0 x 0 for an output that is not there, requires the video output and allows
        // the field nothing past the image. Such refusals are notes.
        VorEzu2InitIn undefined = in;
        // Pulls back only a field within the small tolerance past the image: for an image of 1920,
        // a field of 1920.0005 becomes 1920. Fields inside the image, fields further out such as
        // 1920.5, and NaN come back unchanged, so real violations still fail the second round.
        const auto within = [](float fov, uint32_t image) {
            const float side = static_cast<float>(image);
            return fov > side && fov <= side + ZurUdi::kPixelEpsilon ? side : fov;
        };
        undefined.inputMaxFov = {within(in.inputMaxFov.x, in.inputImageSize.widthPixels),
                                 within(in.inputMaxFov.y, in.inputImageSize.heightLines)};
        // One zero side makes the output undefined, so 1920x0 becomes 0x0, the form the check
        // takes for an absent output. The loop runs over pointers because the three sizes have to
        // be changed in place.
        for (ZeRurImageSize_t* o : {&undefined.videoOutSize, &undefined.displayOutSize, &undefined.applicationOutSize})
            if (o->widthPixels == 0u || o->heightLines == 0u) *o = {0u, 0u};
        // Tested after the loop, so a video output with just a zero height counts as absent as
        // well, its width having been cleared. The check would refuse such a request in any case,
        // so the second round is skipped and the refusal is noted.
        const bool noVideo = undefined.videoOutSize.widthPixels == 0u;
        if (noVideo || Validate_VorEzu2Init(&undefined, &s) == 1)
            report.Note("Validate_VorEzu2Init refuses an output that is not defined or a field within 0.001 past "
                        "its image");
        else
            CheckValidator(report, "Validate_VorEzu2Init", false);
    }
    CheckFiniteArray(report, "mctfFullMaxFov and vsrFullMaxFov", &s.mctfFullMaxFov.x, 4u);
    const ZeRurImageSize_t& d = s.state.ipeParams.dispSize;
    // Only an upper bound is tested, so a display size of 0 passes. A side that came from an
    // unsigned subtraction below zero would be a huge number and is caught here.
    if (d.widthPixels > 16384u || d.heightLines > 16384u)
        report.Finding("stream state display size " + std::to_string(d.widthPixels) + "x" +
                       std::to_string(d.heightLines));
}

// The MCTF full pass's buffer is its crop rounded up to even pixels. A crop that ends on a far edge
// of the field that is not even (an odd or fractional MCTF stride) has a buffer reaching up to 2
// pixels past that edge, where the input ends with the field or within that rounding: the region
// may end short of its buffer by less than those 2 pixels, not by the still planners' stride
// rounding that the stage rule allows.
void CheckMctfFullPassRounding(ProbeReport& report, const std::string& what, const VorEzu2IcaPassMapping& m) {
    // Looks at pass 0 only, the pass that the comment above calls the full pass; without passes
    // there is nothing to read. It adds to the stage check, whose Overhang rule was already
    // applied to the same mapping.
    if (m.numPasses == 0u) return;
    const ZeRurROI_t& r = m.passMapping[0].outputImageRoi;
    // Measures per axis how far the region ends before its buffer. A 1922-pixel buffer whose
    // region ends at 1920.5 is 1.5 short and passes; one ending at 1920 is 2 short and is
    // reported. A region that ends past the buffer gives a negative value, which is left to the
    // stage rule.
    const float shortBy[2] = {static_cast<float>(r.imageSize.widthPixels) - (r.offset.x + r.size.x),
                              static_cast<float>(r.imageSize.heightLines) - (r.offset.y + r.size.y)};
    for (int a = 0; a < 2; ++a) {
        if (shortBy[a] >= 2.0f)
            report.Finding(Pass(what, 0u) + " output " + (a == 0 ? "x" : "y") + ": ends " + ProbeText(shortBy[a]) +
                           " short of its image");
    }
}

// The second-generation video stream and one frame of it (0x60800 chip). Variants: the stream
// (7) times the frame's zoom and VSR limit (3).
void Video2(uint8_t variant, ProbeInput& in, ProbeReport& report) {
    ZeRurChipInfo::Set(0x60800u, 0u);
    // The remainder by 7 chooses the stream and the quotient the frame. Variant 16 is stream 2,
    // the 7680x4320 one, with the last frame row: zoom 1.5 and a VSR limit of 1.2.
    VorEzu2InitIn init = VideoStream(variant % 7u);
    static constexpr float kFrames[][2] = {{1.0f, 1.0f}, {2.0f, 2.0f}, {1.5f, 1.2f}};
    const float* fr = kFrames[(variant / 7u) % 3u];
    // The frame request apart from its stream pointers.
    struct Frame {
        ZeRurROI_t inputFov;
        float vsrLimit;
        uint32_t frameNum;
    } f = {};
    Mutator m(report);
    m.Record(init);
    m.Record(f);
    // The frame fields are set from the stream below; mutations of them are applied after.
    ProbeInput before = in;
    // In this first round only the changes to init count: they shape the stream planned next.
    // Whatever lands in f is lost, since all of its fields are assigned from the stream below. The
    // copy in `before` keeps the input at its starting point, because Apply takes its argument by
    // reference.
    m.Apply(in);
    std::unique_ptr<VorEzu2StreamCfg> stream(new VorEzu2StreamCfg());
    if (VorEzu2Init(&init, stream.get()) != kSuccess) return;
    CheckStream(report, init, *stream);
    report.entry += " frame";
    const ZeRurFloat2_t F = stream->vsrFullMaxFov;
    // Rounds each side up to an even number of pixels, so a field 1919.2 wide gets an image of
    // 1920: half is 959.6, rounded up to 960 and doubled. The window below is computed from the
    // unrounded field.
    f.inputFov.imageSize = {static_cast<uint32_t>(std::ceil(F.x / 2.0f) * 2.0f),
                            static_cast<uint32_t>(std::ceil(F.y / 2.0f) * 2.0f)};
    // Divides the field by the zoom and centres the result. A field 1920 wide at zoom 1.5 gives a
    // window of 1280 with an offset of 320, measured inside the field and not inside the rounded
    // image.
    f.inputFov.size = {F.x / fr[0], F.y / fr[0]};
    f.inputFov.offset = {(F.x - f.inputFov.size.x) * 0.5f, (F.y - f.inputFov.size.y) * 0.5f};
    f.vsrLimit = fr[1];
    f.frameNum = 1u;
    // The same mutations again: those of the frame fields now land on the frame's values
    // (those of the stream request change a copy no one reads any more).
    VorEzu2InitIn spent = init;
    ProbeReport replay;  // the same mutations again, not logged twice
    Mutator frameOnly(replay);
    // The records have to be registered in the same order and with the same types as in the first
    // round, or the replayed mutations would hit other fields. The request copy takes up the ones
    // meant for the stream, so that init still describes the stream that was planned.
    frameOnly.Record(spent);
    frameOnly.Record(f);
    frameOnly.Apply(before);
    VorEzu2CalcFrameIn frame;
    std::memset(&frame, 0, sizeof frame);
    frame.ipeConfig = stream.get();
    frame.inputFov = f.inputFov;
    frame.vsrLimit = f.vsrLimit;
    frame.frameNum = f.frameNum;
    std::unique_ptr<VorEzu2FrameCfg> out(new VorEzu2FrameCfg());
    if (VorEzu2CalcFrame(&frame, out.get()) != kSuccess) return;
    // Read from init, which has been mutated exactly once and matches the planned stream. The
    // frame check needs the mode the stream was set up with.
    const auto hdr = static_cast<ZurUdiHdrFlowMode>(init.hdrMode);
    if (Validate_VorEzu2CalcFrame(hdr, &frame, out.get(), true) != 1) {
        // The frame fits a zoom window up to the fit tolerance (0.00505) outside the image into
        // it and plans the fitted window; the frame check allows no offset below 0 and 0.00101 past
        // the far side. A refusal that goes away with the window fitted is a note.
        VorEzu2CalcFrameIn fitted = frame;
        const float image[2] = {static_cast<float>(frame.inputFov.imageSize.widthPixels),
                                static_cast<float>(frame.inputFov.imageSize.heightLines)};
        // The arrays point into the fitted copy, so the loop can treat both axes alike while the
        // frame that was really planned keeps its window.
        float* offsets[2] = {&fitted.inputFov.offset.x, &fitted.inputFov.offset.y};
        float* sizes[2] = {&fitted.inputFov.size.x, &fitted.inputFov.size.y};
        for (int a = 0; a < 2; ++a) {
            float& o = *offsets[a];
            float& z = *sizes[a];
            // The offset is moved first because the end is computed from it. Only deviations
            // within the tolerance are repaired: on an image of 1920, offset 0.003 with size 1920
            // ends at 1920.003, and the size becomes 1919.997. A window further out stays as it is
            // and fails the second check.
            if (o < 0.0f && o >= -ZurUdi::kFitTolerance) o = 0.0f;
            if (o + z > image[a] && o + z <= image[a] + ZurUdi::kFitTolerance) z = image[a] - o;
        }
        if (Validate_VorEzu2CalcFrame(hdr, &fitted, out.get(), true) == 1)
            report.Note("Validate_VorEzu2CalcFrame refuses a zoom window within the fit tolerance outside its image");
        else
            CheckValidator(report, "Validate_VorEzu2CalcFrame", false);
    }
    CheckStage(report, "vsrConfig", out->vsrConfig, RegionRule::IcaInput);
    // The MCTF stage's reduced passes read an input window that covers its buffer by design (the
    // whole buffer valid), the padding rule the issue leaves open: noted. Its full pass writes the
    // whole input around the crop, up to the field's far edge (see CheckMctfFullPassRounding).
    CheckStage(report, "mctfConfig", out->mctfConfig, RegionRule::IcaInputOpen, RegionRule::Overhang);
    CheckMctfFullPassRounding(report, "mctfConfig ica1", out->mctfConfig.ica1Mapping);
    CheckMctfFullPassRounding(report, "mctfConfig ica2", out->mctfConfig.ica2Mapping);
    CheckResidual(report, "residualFovs", out->residualFovs);
}

// ZIR frames of a second-generation stream: the DMM mapping and the ZIR 3.1 upscale.
void Zir(uint8_t variant, ProbeInput& in, ProbeReport& report) {
    ZeRurChipInfo::Set(0x60800u, 0u);
    const VorEzu2InitIn init = VideoStream(0u);
    std::unique_ptr<VorEzu2StreamCfg> stream(new VorEzu2StreamCfg());
    // The stream is always variant 0 and the input has not touched it, so a refusal cannot be
    // blamed on a mutation. This is why it is a finding here, while the other entries treat a
    // refused request as a normal end.
    if (VorEzu2Init(&init, stream.get()) != kSuccess) {
        report.Finding("the baseline stream is refused");
        return;
    }
    // The IPE window is the centred half of a 1080p image. The DMM image has a border around its
    // window: 480 + 2 * 2 = 484 pixels and 270 + 2 * 3 = 276 lines, with the window starting at
    // (2, 3). Variants 1 and 2 keep this DMM region and change only the IPE window and the limit.
    struct Args {
        ZeRurROI_t ipeFov = {{1920u, 1080u}, {480.0f, 270.0f}, {960.0f, 540.0f}};
        ZeRurROI_t dmmFov = {{484u, 276u}, {2.0f, 3.0f}, {480.0f, 270.0f}};
        float vsrLimit = 3.0f;
    } a;
    if (variant == 1u) {
        a.ipeFov = {{1920u, 1080u}, {0.0f, 0.0f}, {1920.0f, 1080.0f}};
        a.vsrLimit = 1.0f;
    } else if (variant == 2u) {
        a.ipeFov = {{1920u, 1080u}, {960.0f, 540.0f}, {480.0f, 270.0f}};
        a.vsrLimit = 2.0f;
    }
    Mutator m(report);
    m.Record(a);
    m.Apply(in);
    VorEzu2ZirCalcFrameIn zir;
    std::memset(&zir, 0, sizeof zir);
    zir.ipeConfig = stream.get();
    zir.ipeFov = a.ipeFov;
    zir.dmmFov = a.dmmFov;
    zir.vsrLimit = a.vsrLimit;
    zir.frameNum = 1u;
    VorEzu2IcaMapping mapping;
    std::memset(&mapping, 0, sizeof mapping);
    // The two ZIR planners are independent, so a refusal by this one does not end the entry. The
    // upscale below gets the same stream, window and limit, but no DMM region.
    if (VorEzu2ZirCalcFrame(&zir, &mapping) == kSuccess)
        CheckMapping(report, "ZIR mapping", mapping, RegionRule::IcaInput);
    VorEzu2Zir31CalcFrameIn zir31;
    std::memset(&zir31, 0, sizeof zir31);
    zir31.ipeConfig = stream.get();
    zir31.ipeFov = a.ipeFov;
    zir31.vsrLimit = a.vsrLimit;
    zir31.frameNum = 1u;
    VorEzu2Zir31CalcFrameOut out31 = {};
    if (VorEzu2Zir31CalcFrame(&zir31, &out31) == kSuccess)
        CheckFiniteArray(report, "ZIR 3.1 usFactor and usOffset", &out31.usFactor.x, 4u);
}

// The AI stream: the IPE plan of the category map, its frame mapping and the segmentation
// window's mapping (0x70800 chip). Variants of the plan tests: 1080p, a small map, one pass,
// four passes.
void Ai(uint8_t variant, ProbeInput& in, ProbeReport& report) {
    ZeRurChipInfo::Set(0x70800u, 0u);
    struct Args {
        ZeRurImageSize_t input = {1920u, 1080u};
        ZeRurFloat2_t maxFov = {1920.0f, 1080.0f};
        ZeRurImageSize_t segIn = {512u, 288u};
        uint32_t stmpUs = 16u;
        uint32_t numPasses = 3u;
        ZeRurRoi1x1 dsxWindow = {{0.25f, 0.25f}, {0.5f, 0.5f}};
        ZeRurROI_t segRoi = {{512u, 288u}, {0.0f, 0.0f}, {512.0f, 288.0f}};
    } a;
    // The map size and the region over it change together, so the region still covers the whole
    // map. In variant 3, likewise, the largest field of view grows with the input image.
    if (variant == 1u) {
        a.segIn = {256u, 144u};
        a.segRoi = {{256u, 144u}, {0.0f, 0.0f}, {256.0f, 144.0f}};
    } else if (variant == 2u) {
        a.numPasses = 1u;
    } else if (variant == 3u) {
        a.input = {3840u, 2160u};
        a.maxFov = {3840.0f, 2160.0f};
        a.numPasses = 4u;
    }
    Mutator m(report);
    m.Record(a);
    m.Apply(in);
    ZeRurAiIpeInitIn init;
    std::memset(&init, 0, sizeof init);
    init.inputImageSize = a.input;
    init.inputMaxFov = a.maxFov;
    init.segIn = a.segIn;
    init.stmpUs = a.stmpUs;
    init.numPasses = a.numPasses;
    std::unique_ptr<ZeRurAiIpeCfg> ai(new ZeRurAiIpeCfg());
    if (ZeRurAiIpeInit(&init, ai.get()) != kSuccess) return;
    CheckValidator(report, "Validate_ZeRurAiIpeInit", Validate_ZeRurAiIpeInit(&init, ai.get()));
    // The full pass writes the whole input around the field of view, like the depth plan.
    CheckStage(report, "ipe1Config", ai->ipe1Config, RegionRule::IcaInput, RegionRule::Overhang);
    CheckStage(report, "ipe2Config", ai->ipe2Config, RegionRule::IcaInput, RegionRule::Overhang);
    CheckStage(report, "ipe3Config", ai->ipe3Config, RegionRule::IcaInput, RegionRule::Overhang);
    CheckFovs(report, "ipe1Inputs", ai->ipe1Inputs);
    CheckFovs(report, "ipe2Inputs", ai->ipe2Inputs);
    CheckFovs(report, "ipe3Inputs", ai->ipe3Inputs);

    // A video stream whose VSR stage has the plan's passes over the largest field of view.
    std::unique_ptr<VorEzu2StreamCfg> stream(new VorEzu2StreamCfg());
    // This stream does not come from VorEzu2Init: only the state fields written below are filled
    // in, to fit the AI plan's input. If the frame planner comes to read another field of the
    // state, it has to be set here too.
    VorEzu2StreamState& st = stream->state;
    // A requested pass count of 0 becomes 3, the baseline's count, so the VSR state does not hold
    // a stage without passes. Other counts are taken over as they are, to agree with the plan.
    st.vsrNumPasses = a.numPasses == 0u ? 3u : a.numPasses;
    const float ix = static_cast<float>(a.input.widthPixels);
    const float iy = static_cast<float>(a.input.heightLines);
    // Centres the input image in the largest field of view. When both are 1920 wide the offset is
    // 0; a field of 2000 around an input of 1920 gives 40. Size is the input and Domain the field,
    // which must not be swapped.
    st.vsrIca.fovd.Offset = {(a.maxFov.x - ix) * 0.5f, (a.maxFov.y - iy) * 0.5f};
    st.vsrIca.fovd.Size.x = ix;
    st.vsrIca.fovd.Size.y = iy;
    st.vsrIca.fovd.Domain.x = a.maxFov.x;
    st.vsrIca.fovd.Domain.y = a.maxFov.y;
    st.baseVsrUs = 1.0f;
    st.inputImageSize = a.input;
    st.vsrMaxFov = {a.maxFov.x, a.maxFov.y};
    std::unique_ptr<VorEzu2IpeFrameCfg> vsr(new VorEzu2IpeFrameCfg());
    // Only the frame number and the dsx input window of the VSR plan are filled in. The window is
    // a fraction, so it is set together with the image size it refers to.
    vsr->frameNum = 12u;
    vsr->ipeStripingInputs.dsx.inputImageSize = a.input;
    vsr->ipeStripingInputs.dsx.inputImageRoi = a.dsxWindow;
    // The request holds plain pointers, and the unique_ptr objects keep the three records alive
    // through the call. The initializer goes by position, so the order AI plan, stream, VSR plan
    // has to match the struct.
    const VorEzu2AiFrameIn frame = {ai.get(), stream.get(), vsr.get()};
    VorEzu2IcaMapping full;
    std::memset(&full, 0, sizeof full);
    if (VorEzu2AiIpeCalcFrame(&frame, &full) == kSuccess) {
        CheckPixelRegion(report, "aiIcaFull input", full.inputImageRoi, RegionRule::IcaInput);
        // The output region is tested only for finite numbers, its offset and size read as four
        // floats. No region rule is applied to it, unlike the display mapping below.
        CheckFiniteArray(report, "aiIcaFull output", &full.outputImageRoi.offset.x, 4u);
    }
    VorEzu2IcaMapping display;
    std::memset(&display, 0, sizeof display);
    if (ZeRurAiIcaCalcFrame(ai.get(), &a.segRoi, &display) == kSuccess)
        CheckMapping(report, "aiIcaDisplay", display, RegionRule::IcaInput, RegionRule::Overhang);
}

// The NSP and AWB input runs.
void AiInputs(uint8_t variant, ProbeInput& in, ProbeReport& report) {
    ZeRurChipInfo::Set(0x70800u, 0u);
    struct Args {
        ZeRurImageSize_t nspIn = {1920u, 1080u};
        ZeRurImageSize_t nspSeg = {1000u, 500u};
        ZeRurROI_t awbSeg = {{896u, 504u}, {0.0f, 0.0f}, {896.0f, 504.0f}};
        ZeRurImageSize_t awbIn = {64u, 36u};
    } a;
    // These two switches stay outside Args, so the input cannot flip them: whether a segmentation
    // size is passed, and whether the still path is used, depends on the variant alone. The size
    // itself is recorded in each variant.
    bool still = false;
    bool seg = false;
    switch (variant) {
        case 1:
            a.nspIn = {1440u, 1080u};
            break;
        case 2:
            seg = true;
            break;
        case 3:
            a.nspIn = {4000u, 3000u};
            still = true;
            break;
        case 4:
            // The baseline reduces by 14 on both axes: 896 / 14 = 64 and 504 / 14 = 36. Here 400 /
            // 14 is 28.57 while the input height is 28, so the two axes no longer have exactly the
            // same factor.
            a.awbSeg = {{896u, 400u}, {0.0f, 0.0f}, {896.0f, 400.0f}};
            a.awbIn = {64u, 28u};
            break;
        default:
            break;
    }
    Mutator m(report);
    m.Record(a);
    m.Apply(in);
    std::unique_ptr<ZeRurAiNspCfg> nsp(new ZeRurAiNspCfg());
    // The NSP and AWB runs share nothing but the recorded arguments. Each is checked on its own
    // success, so an input that spoils one still exercises the other.
    if (ZeRurAiNspInit(&a.nspIn, still, seg ? &a.nspSeg : nullptr, nsp.get()) == kSuccess)
        CheckStage(report, "nspIpeConfig", nsp->nspIpeConfig, RegionRule::IcaInput);
    std::unique_ptr<VorEzu2IpeFrameCfg> awb(new VorEzu2IpeFrameCfg());
    if (ZeRurAiAwbInit(&a.awbSeg, &a.awbIn, awb.get()) == kSuccess)
        CheckStage(report, "awbCfg", *awb, RegionRule::IcaInput);
}

// Stereo rectification warps of a pair whose calibration and inputs coincide: as grids
// (variant 0) or matrices (variant 1), with the quarter turns (variants 2, 3: matrices).
void Stereo(uint8_t variant, ProbeInput& in, ProbeReport& report) {
    ZeRurChipInfo::Set(0x70800u, 0u);
    struct Pair {
        ZerurStereoParams params;
        ZeRurStereoParams2IcaTransformIn in;
    } p;
    std::memset(&p, 0, sizeof p);
    // Both cameras get the same values and an identity rotation, so rectification has nothing to
    // correct in the baseline. The principal point (1000, 750) is the centre of the calibration
    // image: 4000x3000 at the calibration scale of 0.5 is 2000x1500.
    for (ZeRurStereoCameraParams* cam : {&p.params.mainCamera, &p.params.auxCamera}) {
        cam->cameraMatrix = {{1600.0f, 0, 1000.0f, 0, 1600.0f, 750.0f, 0, 0, 1}};
        cam->newCameraMatrix = cam->cameraMatrix;
        cam->rectificationRotation = {{1, 0, 0, 0, 1, 0, 0, 0, 1}};
        cam->calibFocalLength = 4.0f;
        cam->rotation = variant == 2u ? NC_LB_VBSE_ROTATION_90 : variant == 3u ? NC_LB_VBSE_ROTATION_270
                                                                                : NC_LB_VBSE_ROTATION_NONE;
    }
    p.params.mainCalibRoi = {{4000u, 3000u}, {0, 0}, {4000.0f, 3000.0f}};
    p.params.mainCalibScale = 0.5f;
    p.params.auxCalibRoi = p.params.mainCalibRoi;
    p.params.auxCalibScale = 0.5f;
    p.in.mainRoi = p.params.mainCalibRoi;
    p.in.mainScale = 0.25f;
    p.in.auxRoi = p.params.auxCalibRoi;
    p.in.auxScale = 0.25f;
    p.in.mainFocalLength = 4.0f;
    p.in.auxFocalLength = 4.0f;
    Mutator m(report);
    m.Record(p.params);
    // The compensation switch is a bool, and a bool holding anything but true or false is
    // undefined behaviour, so it must not be mutated as raw words. The fields before it are
    // recorded as words, the switch as a flag, and then the two focal lengths as one run, which
    // relies on auxFocalLength directly following mainFocalLength.
    m.Words(&p.in, offsetof(ZeRurStereoParams2IcaTransformIn, focalLengthCompensation));
    m.Flag(p.in.focalLengthCompensation);
    m.Words(&p.in.mainFocalLength, 2u * sizeof(float));
    m.Apply(in);
    // The type of the output argument selects the overload: this branch asks for grids, the rest
    // of the function for matrices. The variant is not recorded, so an input cannot move from one
    // form to the other.
    if (variant == 0u) {
        std::unique_ptr<ZeRurStereoParams2IcaTransformOut> out(new ZeRurStereoParams2IcaTransformOut());
        if (ZeRurStereoParams2IcaTransform(&p.params, &p.in, out.get()) != kSuccess) return;
        const ZeRurIcaGrid_t* grids[3] = {&out->rectificationTransformMain, &out->rectificationTransformAux,
                                          &out->derectificationTransformMain};
        const char* names[3] = {"rectificationTransformMain", "rectificationTransformAux",
                                "derectificationTransformMain"};
        for (int k = 0; k < 3; ++k) {
            // The grids are 27 x 35.
            CheckFiniteArray(report, std::string(names[k]) + " grid", &grids[k]->grid[0].x, 2u * 945u);
            // The corner values are read only when the grid says they are set. They are pairs of
            // coordinates, hence two floats per corner.
            if (grids[k]->extrapolatedCorners != 0u)
                CheckFiniteArray(report, std::string(names[k]) + " corners", &grids[k]->corners[0].x,
                                 2u * ZERUR_NUM_CORNERS);
        }
        return;
    }
    ZeRurPerspTransformSingle_t matrices[3];
    std::memset(matrices, 0, sizeof matrices);
    ZeRurStereoParams2IcaPerspTransformOut out;
    std::memset(&out, 0, sizeof out);
    // The output record holds only pointers to the matrices, so the caller provides the storage.
    // The pointers are set after the record is cleared, since the clearing would otherwise null
    // them again.
    out.rectificationTransformMain.perspMatrices = &matrices[0];
    out.rectificationTransformAux.perspMatrices = &matrices[1];
    out.derectificationTransformMain.perspMatrices = &matrices[2];
    if (ZeRurStereoParams2IcaTransform(&p.params, &p.in, &out) != kSuccess) return;
    // Three matrices of nine values give 27 floats, read in one run from the first. This needs
    // each matrix record to hold its nine floats and nothing else.
    CheckFiniteArray(report, "matrices", matrices[0].T, 27u);
}

// The rectified (DFS) size: no tuned entry, the tuned table, a quarter turn, restricted.
void Rectification(uint8_t variant, ProbeInput& in, ProbeReport& report) {
    ZeRurChipInfo::Set(0x70800u, 0u);
    ZeRurRectificationCfgIn r;
    std::memset(&r, 0, sizeof r);
    r.mainFullSize = {4000u, 3000u};
    r.preCropRatio = {1.0f, 1.0f};
    r.maxExtraScaling = {1.0f, 1.0f};
    static constexpr ZeRurImageSize_t kTuned[3] = {{800u, 600u}, {640u, 480u}, {480u, 360u}};
    // Variants 2 to 4 all build on the tuned table, and each adds one change: a crop of 0.875, a
    // turned main camera, or the restricted size. Variant 0 leaves the table zeroed, which means
    // no tuned entry.
    if (variant >= 1u) std::memcpy(r.tunedDfsSize, kTuned, sizeof kTuned);
    if (variant == 2u) r.preCropRatio = {0.875f, 0.875f};
    if (variant == 3u) r.mainRotation = 1u;
    if (variant == 4u) r.restrictDfsSize = true;
    Mutator m(report);
    // Records the words in front of the bool and then the bool as a flag, so that it only takes
    // valid values. A field declared after restrictDfsSize would need a call of its own to be
    // mutated.
    m.Words(&r, offsetof(ZeRurRectificationCfgIn, restrictDfsSize));
    m.Flag(r.restrictDfsSize);
    m.Apply(in);
    ZeRurRectificationCfgOut out;
    std::memset(&out, 0, sizeof out);
    if (ZeRurCalcRectificationCfg(&r, &out) != kSuccess) return;
    // Here 0 is a finding as well as a side above 16384: a successful plan has to give a size that
    // can hold an image. The scale and the DS4 region are checked even when the size is bad.
    if (out.dfsSize.widthPixels == 0u || out.dfsSize.heightLines == 0u || out.dfsSize.widthPixels > 16384u ||
        out.dfsSize.heightLines > 16384u)
        report.Finding("dfsSize " + std::to_string(out.dfsSize.widthPixels) + "x" +
                       std::to_string(out.dfsSize.heightLines));
    CheckFiniteArray(report, "dfsScale", &out.dfsScale.x, 2u);
    CheckPixelRegion(report, "mainDs4Roi", out.mainDs4Roi, RegionRule::Inside);
}

// The auxiliary ROI is the whole input image placed in output coordinates: it need not lie in the
// output image, but it holds the output part its crop lands on.
void CheckAuxTransformRoi(ProbeReport& report, const ZeRurROI_t& roi, const ZeRurROI_t& part) {
    const float offset[2] = {roi.offset.x, roi.offset.y};
    const float size[2] = {roi.size.x, roi.size.y};
    const float partOffset[2] = {part.offset.x, part.offset.y};
    const float partSize[2] = {part.size.x, part.size.y};
    for (int a = 0; a < 2; ++a) {
        const float end = offset[a] + size[a];
        const float partEnd = partOffset[a] + partSize[a];
        // A fixed 0.01 plus a share of the end coordinate, because float rounding grows with the
        // numbers. An end at 1920 gets about 0.029 of slack.
        const float tolerance = 0.01f + 1e-5f * std::fabs(end);
        // The size needs no finite test of its own, as a size that is not finite also spoils the
        // end. The region may stick out of the output on both sides; it fails only if it starts
        // after the part or ends before it.
        if (!std::isfinite(offset[a]) || !std::isfinite(end) || size[a] <= 0.0f ||
            offset[a] > partOffset[a] + tolerance || end < partEnd - tolerance)
            report.Finding(std::string("auxTransformRoi ") + (a == 0 ? "x" : "y") + ": offset " +
                           ProbeText(offset[a]) + " size " + ProbeText(size[a]) + " does not hold the output part " +
                           ProbeText(partOffset[a]) + " size " + ProbeText(partSize[a]));
    }
}

// The DFS DSX crop and its views (whole, quarter, margin), then the auxiliary rectification ROI
// read back from it; variant 3: the auxiliary ROI of the tests' own DSX record.
void Dfs(uint8_t variant, ProbeInput& in, ProbeReport& report) {
    ZeRurChipInfo::Set(0x70800u, 0u);
    if (variant == 3u) {
        // The crop 160 to 1760 of 1920 pixels lands on 480 pixels, a scale of 0.3. The whole input
        // in output coordinates then starts at -160 * 0.3 = -48 and is 1920 * 0.3 = 576 wide, so
        // it reaches 528 and holds the output part from 0 to 480.
        VorEzu2CropAndScale cs = {{{1920u, 1080u}, {160.0f, 90.0f}, {1600.0f, 900.0f}},
                                  {{480u, 270u}, {0.0f, 0.0f}, {480.0f, 270.0f}}};
        Mutator m(report);
        m.Record(cs);
        m.Apply(in);
        ZeRurROI_t roi;
        std::memset(&roi, 0, sizeof roi);
        if (ZeRurCalcAuxRectificationRoi(&cs, &roi) == kSuccess) CheckAuxTransformRoi(report, roi, cs.outputImageRoi);
        return;
    }
    const ZeRurROI_t whole = {{1920u, 1080u}, {0.0f, 0.0f}, {1920.0f, 1080.0f}};
    // A quarter of the image on each side, centred: 1920 - 480 leaves 720 on both sides, and 1080
    // - 270 leaves 405 above and below.
    const ZeRurROI_t centre = {{1920u, 1080u}, {720.0f, 405.0f}, {480.0f, 270.0f}};
    ZeRurDfsCalcDsxIn dfs = {whole, 1.0f, 1.0f, 0.0f};
    if (variant == 1u) dfs = {centre, 4.0f, 1.0f, 0.0f};
    if (variant == 2u) dfs = {centre, 5.0f, 1.0f, 0.25f};
    Mutator m(report);
    m.Record(dfs);
    m.Apply(in);
    ZeRurDfsCalcDsxOut out;
    std::memset(&out, 0, sizeof out);
    if (ZeRurDfsCalcDsx(&dfs, &out) != kSuccess) return;
    CheckValidator(report, "ValidateZeRurDfsCalcDsx", ValidateZeRurDfsCalcDsx(&out));
    CheckCropAndScale(report, "dfsDsxConfig", out.dfsDsxConfig);
    CheckPixelRegion(report, "dfsMainRoi", out.dfsMainRoi, RegionRule::Inside);
    CheckPixelRegion(report, "dfsAuxRoi", out.dfsAuxRoi, RegionRule::Inside);
    ZeRurROI_t roi;
    std::memset(&roi, 0, sizeof roi);
    // The auxiliary region is computed from the crop just planned and not from a fixed record, so
    // the two planners are tested against each other: what the first returns, the second has to
    // accept or refuse without producing a bad region.
    if (ZeRurCalcAuxRectificationRoi(&out.dfsDsxConfig, &roi) == kSuccess)
        CheckAuxTransformRoi(report, roi, out.dfsDsxConfig.outputImageRoi);
}

// The depth-map IPE plan (straight, rotated) and its frame mapping over a region buffer.
void Depth(uint8_t variant, ProbeInput& in, ProbeReport& report) {
    ZeRurChipInfo::Set(0x70800u, 0u);
    struct Args {
        DepthMapIpeCfgIn plan;
        ZeRurROI_t mapInRoi = {{1920u, 1080u}, {0.0f, 0.0f}, {1920.0f, 1080.0f}};
    } a;
    // Clears only the plan. Clearing all of Args would also wipe the mapping region, which gets
    // its baseline from its initializer.
    std::memset(&a.plan, 0, sizeof a.plan);
    a.plan.ipeInSize = {1920u, 1080u};
    a.plan.dfsIpeInRoi = {{1920u, 1080u}, {0.0f, 0.0f}, {1920.0f, 1080.0f}};
    a.plan.ipeMaxFovSize = {1920.0f, 1080.0f};
    a.plan.rotated = variant == 1u;
    // A 30x26 region starting at (100, 100) and ending at (130, 126), to try the frame mapping on
    // a small part of the image. The plan itself is the same as in variant 0.
    if (variant == 2u) a.mapInRoi = {{1920u, 1080u}, {100.0f, 100.0f}, {30.0f, 26.0f}};
    Mutator m(report);
    // The struct is not recorded as a whole because the plan contains a bool. The words before it,
    // the flag and the mapping region are registered one after the other instead.
    m.Words(&a.plan, offsetof(DepthMapIpeCfgIn, rotated));
    m.Flag(a.plan.rotated);
    m.Record(a.mapInRoi);
    m.Apply(in);
    std::unique_ptr<VorEzu2IpeFrameCfg> cfg(new VorEzu2IpeFrameCfg());
    if (ZeRurDepthMapIpeCfg(&a.plan, cfg.get()) != kSuccess) return;
    CheckValidator(report, "ValidateZeRurDepthMapIpeCfg", ValidateZeRurDepthMapIpeCfg(cfg.get()));
    // The full pass writes the whole IPE input around the field of view (the DFS image stands for it).
    CheckStage(report, "depth IPE", *cfg, RegionRule::IcaInput, RegionRule::Overhang);
    VorEzu2IcaMapping mapping;
    std::memset(&mapping, 0, sizeof mapping);
    // The frame mapping is computed from the plan made above, so it runs only after that plan
    // succeeded. The region buffer is separate from the plan's input and may be mutated to
    // disagree with it.
    if (ZeRurDepthMapCalcFrame(cfg.get(), &a.mapInRoi, &mapping) == kSuccess)
        CheckMapping(report, "depth frame mapping", mapping, RegionRule::IcaInput, RegionRule::Overhang);
}

// The focus ROI from the caller's ROI (variant 0) or from an 8 x 6 focus map (variant 1) through
// an identity 27 x 35 grid.
void FocusRoi(uint8_t variant, ProbeInput& in, ProbeReport& report) {
    ZeRurChipInfo::Set(0x70800u, 0u);
    constexpr uint32_t kColumns = 8u;
    constexpr uint32_t kRows = 6u;
    // Only these arguments are mutated. The grid, the two maps and their layout are built after
    // Apply from constants, so their sizes always match the vectors behind them. The image of
    // 32x24 gives each cell of the 8 x 6 map 4 pixels on a side.
    struct Args {
        ZeRurROI_t inputRoi = {{32u, 24u}, {4.0f, 4.0f}, {8.0f, 8.0f}};
        ZeRurROI_t transformIn = {{32u, 24u}, {0.0f, 0.0f}, {32.0f, 24.0f}};
        ZeRurImageSize_t outputSize = {32u, 24u};
        ZeRurFocusMapCalibParams calib = {-1, 1, 0.5f, 1u, 8u};
        float reset = 1.0f;
    } a;
    Mutator m(report);
    m.Record(a);
    m.Apply(in);
    std::unique_ptr<ZeRurIcaGrid_t> grid(new ZeRurIcaGrid_t());
    grid->enable = 1u;
    grid->geometry = ZERUR_ICA_GRID_GEOMETRY_27X35;
    grid->transformDefinedOnWidth = VIRTUAL_DOMAIN_WIDTH;
    grid->transformDefinedOnHeight = VIRTUAL_DOMAIN_HEIGHT;
    // The identity lattice of a 27 x 35 grid with one extra point along the perimeter.
    for (uint32_t r = 0; r < 27u; ++r) {
        // Columns 1 to 33 run from -4096 to 4096 in steps of 256, and rows 1 to 25 from -3072 to
        // 3072. Index 0 and the last index lie one step outside: column 0 is at -4352 and column
        // 34 at 4352. The points are stored row by row, 35 to a row.
        for (uint32_t c = 0; c < 35u; ++c)
            grid->grid[r * 35u + c] = {(static_cast<float>(c) - 1.0f) * 256.0f - 4096.0f,
                                       (static_cast<float>(r) - 1.0f) * 256.0f - 3072.0f};
    }
    std::vector<int32_t> defocus(kColumns * kRows, 0);
    std::vector<uint32_t> confidence(kColumns * kRows, 10u);
    // Two words for each of 9 x 7 positions, 126 words in all. The planner is told the size in
    // bytes, so the element count is multiplied by 4 below, giving 504.
    std::vector<uint32_t> buffer(2u * (kColumns + 1u) * (kRows + 1u));
    const ZeRurFocusMapPdConfig pd = {0u, 0u, 1u, 1u, kColumns, kRows};
    ZeRurFocusMapData data;
    std::memset(&data, 0, sizeof data);
    data.defocusMap = defocus.data();
    data.confidenceMap = confidence.data();
    data.inputImageSize = {4u * kColumns, 4u * kRows};
    // Data holds plain pointers to the arguments, the maps and the buffer, so all of them have to
    // outlive the planner call. The calibration is read through its pointer, but the reset value
    // is copied, so the copy must be made after the mutations.
    data.calibParams = &a.calib;
    data.pdlibConfig = &pd;
    data.forceSceneChange = true;
    data.resetPositionDifferenceInMap = a.reset;
    data.intermediateBuffer = buffer.data();
    data.intermediateBufferSize = static_cast<uint32_t>(buffer.size() * sizeof(uint32_t));
    // The state starts zeroed for each run and is thrown away at the end. A run therefore cannot
    // be influenced by the focus region of an earlier one, which keeps a finding reproducible from
    // its input alone.
    unsigned char state[sizeof(ZeRurROI_t)] = {};
    ZeRurROI_t out;
    std::memset(&out, 0, sizeof out);
    const ZeRurDepthRoiMode mode = variant == 1u ? ZERUR_DEPTH_ROI_MODE_FOCUS_MAP : ZERUR_DEPTH_ROI_MODE_INPUT;
    // In focus-map mode the caller's region is passed as null, so it cannot decide the result
    // there. The map data and the grid are given in both modes.
    if (ZeRurDepthCalcFocusRoi(mode, mode == ZERUR_DEPTH_ROI_MODE_INPUT ? &a.inputRoi : nullptr, &data, grid.get(),
                               &a.transformIn, &a.outputSize, &out, state) != kSuccess)
        return;
    CheckPixelRegion(report, "outputFocusRoi", out, RegionRule::Inside);
}

// Each row gives a name, a number of variants and the function. The numbers have to match what the
// functions distinguish: 12 is 6 stages by 2 planners, 42 is 7 streams by 6 frames and 21 is 7
// streams by 3 frames. In the functions with a switch, a variant beyond the cases falls back to
// the baseline, so too high a number only repeats it.
constexpr ProbeEntry kEntries[] = {
    {"ZurUdiStillCalcFrame (480)", 12u, Still480},
    {"ZurUdiStillCalcFrame (580)", 5u, Still580},
    {"ZurUdiStillHdrCalcFrame", 2u, StillHdr580},
    {"ZurUdiStillCalcFrame680", 6u, Still680},
    {"VorEzu2StillCalcFrame", 5u, Still780},
    {"video 580", 42u, Video580},
    {"VorEzu2Init/VorEzu2CalcFrame", 21u, Video2},
    {"VorEzu2ZirCalcFrame/VorEzu2Zir31CalcFrame", 3u, Zir},
    {"ZeRurAiIpeInit and frames", 4u, Ai},
    {"ZeRurAiNspInit/ZeRurAiAwbInit", 5u, AiInputs},
    {"ZeRurStereoParams2IcaTransform", 4u, Stereo},
    {"ZeRurCalcRectificationCfg", 5u, Rectification},
    {"ZeRurDfsCalcDsx/ZeRurCalcAuxRectificationRoi", 4u, Dfs},
    {"ZeRurDepthMapIpeCfg/ZeRurDepthMapCalcFrame", 3u, Depth},
    {"ZeRurDepthCalcFocusRoi", 2u, FocusRoi},
};
constexpr size_t kEntryCount = sizeof kEntries / sizeof kEntries[0];

}  // namespace

void ExerciseZeRurGeometry(const uint8_t* data, size_t size, ProbeReport& report) {
    RunProbeEntry(kEntries, kEntryCount, data, size, report, nullptr);
}

// The seeds come from the same table and count as the runs, so a row added to kEntries is covered
// by both without a change here.
std::vector<std::vector<uint8_t>> ZeRurGeometrySeedInputs() { return ProbeEntrySeeds(kEntries, kEntryCount); }

}  // namespace zubtest
