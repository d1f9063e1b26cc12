// Still planner of generation 680. One call plans one exposure over a planning context that is
// allocated for the call and given back on every path. Two hardware flows: the Tembra flow
// (multi-multi-frame and MFHDR, with an equalisation stage) and the Orsolan flow (MFNR, MFSR and
// MFHDR, with a ZIR registration warp).
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <type_traits>

#include "platform/vexoalloc.h"
#include "zerur/core/zerurcheck.h"
#include "zerur/core/zerurlog.h"
#include "zerur/geometry/zurudicheckhelpers.h"
#include "zerur/geometry/zurudichecks.h"
#include "zerur/geometry/zurudigrid.h"
#include "zerur/geometry/zurudiipe.h"
#include "zerur/geometry/zurudistage.h"
#include "zerur/geometry/zurudistill2.h"
#include "zerur/geometry/zurudiplan.h"

ZERUR_LOG_UNIT("zerur/geometry/zurudistill680.cpp");

namespace {

using namespace ZurUdi;
using namespace ZurUdi::still2;

constexpr uint32_t kContextCategory = 9u;
constexpr float kLevelScale[ZURUDI_MAX_ICA_PASSES] = {1.0f, 0.25f, 0.0625f, 0.015625f};
constexpr uint32_t kStillKindMultiFrame = 2u;
constexpr uint32_t kStillKindHdr = 3u;
constexpr float kMinRegDs = 1.05f;

// The flow index of this planner: even without HDR, odd with it.
enum MFFLOW : uint32_t {
    MFFLOW_NON_HDR = 0u,
    MFFLOW_HDR = 1u,
};

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// One ICA pass: the region of its input image that it reads, the region of its output image that
// it writes, and the window of the full output it writes into its buffer.
struct IcaPass680 {
    ZeRurROI_t in;
    ZeRurROI_t out;
    bool enabled;
    ROI outWin;
};

// One multi-frame stage. The output fields are written for the final stage only.
struct StageCfg680 {
    IcaPass680 ica1[ZURUDI_MAX_ICA_PASSES];
    IcaPass680 ica2[ZURUDI_MAX_ICA_PASSES];
    ROI stillCrop;
    ROI dispCrop;
    DIM stillOut;
    DIM dispOut;
    ROI stillFov;
    ROI dispFov;
    bool useBpsInput;
    bool nonHdr;
};

struct RegIcaMapping680 {
    DIM inImageSize;
    DIM inValidSize;
    DIM outImageSize;
    ROI inRoi;
    ROI outRoi;
};

}  // namespace

namespace Nox {
// One low-light IPE pass, a downscale or an upscale.
struct Nox_ipe {
    ZeRurROI_t icaIn;
    ZeRurROI_t icaOut;
    bool icaBypass;
    ROI ppsCrop;
    DIM ppsOut;
};
}  // namespace Nox

namespace {

ZeRurROI_t NanPixelRoi() { return {{0u, 0u}, {kNaN, kNaN}, {kNaN, kNaN}}; }

// The call inputs of the context. The request checks compute them before the context exists (it
// is allocated only for a request that passes), so they are a record of their own that the entry
// point writes into the context in one piece; tembraFlow and numPasses sit here with the others.
struct StillCall680 {
    uint32_t stillKind;
    DIM sensorSize;
    DIM ldOutSize;
    ROI dzWIN_OUT;
    DIM mainOutSize;
    DIM dispOutSize;
    float maxSR;
    FLOAT2 srScale;
    float fovcScale;
    uint32_t tembraFlow;
    uint32_t numPasses;
};

struct StillCtx680 : StillCall680 {
    DIM ipeFullSize;
    ROI ROI_OUT;
    ROI dzWinFovc;
    IcaPass680 fullResPass[ZURUDI_MAX_ICA_PASSES];
    RegIcaMapping680 regIcaMapping;
    FLOAT2 coarse2fullScale;
    FLOAT2 coarseCenter;
    ZeRurROI_t bpsInCrop;
    ZeRurROI_t bpsOut[ZURUDI_MAX_ICA_PASSES];
    FLOAT2 bpsFovDomain;
    FLOAT2 bpsFovSize;
    FLOAT2 bpsFovOffset;
    bool icaGridRoiEnabled;
    ROI icaGridCropRoi;
    ROI icaGridOutRoi;
    uint32_t mfFramesNum;
    StageCfg680 stage[4];
    VorEzu2IpeFrameCfg stagedIpeCfg;
    VorEzu2ResidualFovs residualFovs;
    Nox::Nox_ipe noxDs;
    Nox::Nox_ipe noxUs;

    // Pairs and regions NaN, image sizes 0; scalars, flags and the two records untouched. The
    // entry point zero-fills the block after construction all the same.
    StillCtx680();
};

void NanPass(IcaPass680& pass) {
    pass.in = NanPixelRoi();
    pass.out = NanPixelRoi();
    pass.outWin = ERROR_ROI;
}

void NanNox(Nox::Nox_ipe& nox) {
    nox.icaIn = NanPixelRoi();
    nox.icaOut = NanPixelRoi();
    nox.ppsCrop = ERROR_ROI;
    nox.ppsOut = {0u, 0u};
}

StillCtx680::StillCtx680() {
    sensorSize = ldOutSize = mainOutSize = dispOutSize = ipeFullSize = {0u, 0u};
    dzWIN_OUT = ROI_OUT = dzWinFovc = icaGridCropRoi = icaGridOutRoi = ERROR_ROI;
    srScale = coarse2fullScale = coarseCenter = bpsFovDomain = bpsFovSize = bpsFovOffset = {kNaN, kNaN};
    for (IcaPass680& pass : fullResPass) NanPass(pass);
    regIcaMapping = {{0u, 0u}, {0u, 0u}, {0u, 0u}, ERROR_ROI, ERROR_ROI};
    bpsInCrop = NanPixelRoi();
    for (ZeRurROI_t& roi : bpsOut) roi = NanPixelRoi();
    for (StageCfg680& stage : stage) {
        for (IcaPass680& pass : stage.ica1) NanPass(pass);
        for (IcaPass680& pass : stage.ica2) NanPass(pass);
        stage.stillCrop = stage.dispCrop = stage.stillFov = stage.dispFov = ERROR_ROI;
        stage.stillOut = stage.dispOut = {0u, 0u};
    }
    NanNox(noxDs);
    NanNox(noxUs);
}

static_assert(std::is_trivially_destructible<StillCtx680>::value, "the context is released without a destructor");

// The planning context of one call: from the platform allocator, zero-filled, given back when the
// call leaves by any path.
class ContextBlock {
public:
    ContextBlock() : m_ctx(nullptr) {
        void* block = VexoCalloc(sizeof(StillCtx680), kContextCategory, nullptr, 0u);
        if (block == nullptr) return;
        m_ctx = new (block) StillCtx680();
        std::memset(static_cast<void*>(m_ctx), 0, sizeof(StillCtx680));
    }
    ~ContextBlock() {
        if (m_ctx != nullptr) VexoFree(m_ctx, kContextCategory, nullptr, 0u);
    }
    ContextBlock(const ContextBlock&) = delete;
    ContextBlock& operator=(const ContextBlock&) = delete;
    StillCtx680* get() const { return m_ctx; }

private:
    StillCtx680* m_ctx;
};

ZeRurROI_t PixelRoi(const DIM& image, const FLOAT2& offset, const FLOAT2& size) {
    return {ToImageSize(image), ToZeRur(offset), ToZeRur(size)};
}
ROI RoiOf(const FLOAT2& offset, const FLOAT2& size) {
    ROI roi;
    roi.Offset = offset;
    roi.Size.x = size.x;
    roi.Size.y = size.y;
    return roi;
}
// Whole part of offset + size + 0.5 per axis, with the rounding assertion for a negative sum.
ZeRurImageSize_t ValidSize(const ZeRurFloat2_t& offset, const ZeRurFloat2_t& size) {
    return ToImageSize(GetIcaValidSize(RoiOf(ToFloat2(offset), ToFloat2(size))));
}
ZeRurImageSize_t Rounded(const FLOAT2& value) { return ToImageSize(dround(value)); }

// ---------------------------------------------------------------------------------------------
// Init, Bps, Reg
// ---------------------------------------------------------------------------------------------
uint32_t Init(StillCtx680& ctx) {
    const FLOAT2 in = FSIZE(Float(ctx.ldOutSize));
    const ROI whole = RoiOf({0.0f, 0.0f}, in);
    if (ctx.maxSR > 1.0f) {
        ctx.ROI_OUT = Non_Aligned_ROI_Crop(ctx.dzWIN_OUT, in / ctx.maxSR, in);
        ZERUR_CHECK(ROI_Fix(&ctx.ROI_OUT, whole), "ROI_Fix failed on ROI_OUT");
    } else {
        ctx.ROI_OUT = whole;
    }
    ctx.ipeFullSize = ctx.ldOutSize;
    for (uint32_t k = 0; k < ZURUDI_MAX_ICA_PASSES; ++k) {
        const FLOAT2 q = FSIZE(in * kLevelScale[k]);
        const DIM d = k == 0u ? ctx.ldOutSize : ceil_pxl<2u, 2u>(q);
        IcaPass680& pass = ctx.fullResPass[k];
        pass.in = pass.out = PixelRoi(d, {0.0f, 0.0f}, q);
        pass.enabled = false;
        pass.outWin = RoiOf({0.0f, 0.0f}, k == 0u ? q : FSIZE(Float(d)));
    }
    return NC_LIB_SUCCESS;
}

// The messages of the BPS step's parts are its own.
constexpr const char* kBps = "Bps";

// The smallest BPS downscale to the registration output: none in the Tembra flow.
float MinRegistrationDownscale(const StillCtx680& ctx) { return ctx.tembraFlow != 0u ? 1.0f : kMinRegDs; }

// A registration output of about the LD output's aspect ratio, and a downscale to it of at least the
// minimum vertically when there is a downscale on either axis; the registration step checks both
// axes of the downscale it plans. A plan without a registration output has nothing to check here.
uint32_t CheckBpsRegistration(const DIM& regOutSize, const StillCtx680& ctx) {
    if (regOutSize.x == 0u && regOutSize.y == 0u) return NC_LIB_SUCCESS;
    const FLOAT2 reg = Float(regOutSize);
    if (RegAspectTooDifferent(reg, Float(ctx.ldOutSize))) {
        ZERUR_LOG_ERROR_IN_AT(kBps, __LINE__, "BPS RegOut aspect ratio too different from the sensor's");
        return NC_LIB_GENERAL_ERROR;
    }
    const FLOAT2 ds = Float(ctx.sensorSize) / reg;
    if ((ds.x > 1.0f || ds.y > 1.0f) && ds.y < MinRegistrationDownscale(ctx)) {
        ZERUR_LOG_ERROR_IN_AT(kBps, __LINE__, "BPS regOut violates the min MNDS downscale limition");
        return NC_LIB_GENERAL_ERROR;
    }
    return NC_LIB_SUCCESS;
}

// With super-resolution the BPS crops the sensor to ROI_OUT's footprint (ROI_IN), aligned to 4 x 2
// and at least the registration output times the minimum downscale; its outputs are the crop at
// the four levels, and the footprint is recorded relative to the crop.
uint32_t CropBpsForSuperResolution(const ZeRurIcaGrid_t* ldFullOutToIn, const DIM& regOutSize, StillCtx680& ctx) {
    const FLOAT2 sensor = Float(ctx.sensorSize);
    const ROI roiIn = OUT_2_IN_ROI_Translate(ctx.sensorSize, ctx.ldOutSize, ctx.ROI_OUT, ldFullOutToIn);
    if (IsNaN(roiIn)) {
        ZERUR_LOG_ERROR_IN_AT(kBps, __LINE__, "OUT_2_IN_ROI_Translate failed on ROI_IN");
        return NC_LIB_GENERAL_ERROR;
    }
    const FLOAT2 minCrop = f2min(Float(regOutSize) * MinRegistrationDownscale(ctx), sensor);
    ROID roid;
    if (!ZurUdiCheck::GridInUse(ldFullOutToIn)) {
        roid = Clamp16(MakeRoid(roiIn.Offset, roiIn.Size, sensor), ROI_INSIDE);
    } else {
        // Fixed at 1/50 scale: a region translated through the grid may overshoot the sensor by
        // about 0.2 pixel and still be pulled inside.
        const FLOAT2 k50 = {50.0f, 50.0f};
        roid = Clamp16(MakeRoid(roiIn.Offset / k50, roiIn.Size / k50, sensor / k50), ROI_INSIDE);
        if (IsNaN(roid)) {
            ZERUR_LOG_ERROR_IN_AT(kBps, __LINE__, "Invalid OUT2IN LDC grid caused ROI to breach buffer size.");
            return NC_LIB_GENERAL_ERROR;
        }
        roid = roid * k50;
    }
    const ROID bpsRoid = Aligned_ROID_Crop<4u, 2u>(roid, minCrop, false);
    if (IsNaN(bpsRoid)) {
        ZERUR_LOG_ERROR_IN_AT(kBps, __LINE__, "Aligned_ROID_Crop failed on bpsRoid");
        return NC_LIB_GENERAL_ERROR;
    }
    ctx.bpsInCrop = PixelRoi(ctx.sensorSize, bpsRoid.Offset, bpsRoid.Size);
    ctx.bpsOut[0].offset = {0.0f, 0.0f};
    ctx.bpsOut[0].size = ToZeRur(FSIZE(bpsRoid.Size));
    for (uint32_t k = 1; k < ZURUDI_MAX_ICA_PASSES; ++k) {
        ctx.bpsOut[k].offset = {0.0f, 0.0f};
        ctx.bpsOut[k].size = ToZeRur(FSIZE(Float(ceil_pxl<2u, 2u>(bpsRoid.Size * kLevelScale[k]))));
    }
    const ROID rel = bpsRoid - roid;
    ctx.bpsFovDomain = bpsRoid.Size;
    ctx.bpsFovSize = rel.Size;
    ctx.bpsFovOffset = rel.Offset;
    ctx.icaGridRoiEnabled = ldFullOutToIn != nullptr && ldFullOutToIn->enable == 1u;
    if (ZurUdiCheck::GridInUse(ldFullOutToIn)) {
        ctx.icaGridCropRoi = roiIn;
        ctx.icaGridOutRoi = ctx.ROI_OUT;
    }
    return NC_LIB_SUCCESS;
}

// The BPS images at the four levels; without super-resolution (or for a single frame) the BPS is
// not cropped and its footprint is the whole sensor.
uint32_t Bps(const ZeRurIcaGrid_t* ldFullOutToIn, const DIM& regOutSize, StillCtx680& ctx) {
    const uint32_t status = CheckBpsRegistration(regOutSize, ctx);
    if (status != NC_LIB_SUCCESS) return status;
    const FLOAT2 sensor = Float(ctx.sensorSize);
    ctx.bpsInCrop.imageSize = ToImageSize(ctx.sensorSize);
    ctx.bpsOut[0].imageSize = ToImageSize(ctx.sensorSize);
    for (uint32_t k = 1; k < ZURUDI_MAX_ICA_PASSES; ++k) {
        ctx.bpsOut[k].imageSize = ToImageSize(ceil_pxl<2u, 2u>(sensor * kLevelScale[k]));
    }
    if (ctx.maxSR <= 1.0f || ctx.mfFramesNum < 2u) {
        ctx.bpsFovDomain = ctx.bpsFovSize = FSIZE(sensor);
        ctx.bpsFovOffset = {0.0f, 0.0f};
        ctx.icaGridRoiEnabled = false;
        return NC_LIB_SUCCESS;
    }
    return CropBpsForSuperResolution(ldFullOutToIn, regOutSize, ctx);
}

uint32_t RegSteps(const DIM& regOutSize, StillCtx680& ctx) {
    const FLOAT2 reg = Float(regOutSize);
    const FLOAT2 regDs = ctx.bpsFovDomain / reg;
    if (regDs.x > 16.0f || regDs.y > 16.0f) {
        ZERUR_LOG_ERROR("BPS registration downscale is bigger than max MNDS DS");
        return NC_LIB_GENERAL_ERROR;
    }
    if (regDs.x < 1.0f || regDs.y < 1.0f) {
        ZERUR_LOG_ERROR("BPS registration downscale is less than 1");
        return NC_LIB_GENERAL_ERROR;
    }
    const bool orsolan = ctx.tembraFlow == 0u;
    if (orsolan && !((regDs.x >= kMinRegDs && regDs.y >= kMinRegDs) || (regDs.x == 1.0f && regDs.y == 1.0f))) {
        ZERUR_LOG_ERROR("BPS registration min downscale violation");
        return NC_LIB_GENERAL_ERROR;
    }
    ROI icaIn = RoiOf(ctx.bpsFovOffset / regDs, FSIZE(ctx.bpsFovSize / regDs));
    ZERUR_CHECK(ROI_Fix(&icaIn, RoiOf({0.0f, 0.0f}, reg)), "ROI_Fix failed on ROI_ICAcIn");
    RegIcaMapping680& mapping = ctx.regIcaMapping;
    mapping.inImageSize = regOutSize;
    mapping.inRoi = icaIn;
    if (orsolan) {
        const FLOAT2 end = icaIn.Offset + icaIn.Size;
        mapping.inValidSize = {ZeRurSaturateToUint32(end.x + 0.5f), ZeRurSaturateToUint32(end.y + 0.5f)};
        mapping.outImageSize = regOutSize;
        mapping.outRoi = icaIn;
        ctx.coarse2fullScale = Float(ctx.ldOutSize) / icaIn.Size;
        ctx.coarseCenter = icaIn.Size * 0.5f;
    } else {
        // Only the input window of the warp is recorded.
        mapping.inValidSize = mapping.outImageSize = {0u, 0u};
        mapping.outRoi = RoiOf({0.0f, 0.0f}, {0.0f, 0.0f});
        ctx.coarse2fullScale = ctx.coarseCenter = {0.0f, 0.0f};
    }
    return NC_LIB_SUCCESS;
}

uint32_t Reg(const DIM& regOutSize, StillCtx680& ctx) {
    ZERUR_CHECK(RegSteps(regOutSize, ctx), "Reg failed");
    return NC_LIB_SUCCESS;
}

// ---------------------------------------------------------------------------------------------
// Ipe
// ---------------------------------------------------------------------------------------------
// A PPS stage with the video output alone.
PPS_st VideoPps(const ROID& vid, const FLOAT2& stride, const FLOAT2& maxUs, const ROID& cropd) {
    return PpsRecord(vid, NanRoid(), NanRoid(), stride, maxUs, cropd);
}

VorEzu2IpeParams MainRequest(const DIM& out) {
    VorEzu2IpeParams request = {};
    request.outSize = ToImageSize(out);
    return request;
}

uint32_t FinalNonHdr(StillCtx680& ctx, const FLOAT2& in, const FLOAT2& full) {
    StageCfg680& stage = ctx.stage[ZURUDI_MF_FINAL];
    ROI fovOut;
    ZERUR_CHECK(ROI_Convert(&ctx.ldOutSize, ctx.ROI_OUT, ctx.dzWinFovc, full, full, 0.0f, &fovOut, nullptr),
                "ROI_Convert failed on FOV_ICAout1");
    const ROID fovIcaOut = MakeRoid(fovOut.Offset, fovOut.Size, in);
    const FLOAT2 maxOut = {static_cast<float>(std::max(ctx.mainOutSize.x, ctx.dispOutSize.x)),
                           static_cast<float>(std::max(ctx.mainOutSize.y, ctx.dispOutSize.y))};
    const float scale = std::fmax(maxOut.x / full.x, maxOut.y / full.y);
    // The PPS upscales at most 10 times: the crop holds at least a tenth of the largest output.
    const FLOAT2 minCrop = Clamp<16u>(full * scale / 10.0f);
    const ROID alignCrop = Aligned_ROID_Crop<8u, 8u>(fovIcaOut, minCrop, false);
    stage.ica1[0].outWin = RoiOf(alignCrop.Offset, alignCrop.Size);
    stage.ica1[0].enabled = true;
    const ROID nan = NanRoid();
    PPS_st pps = VideoPps(nan, in, {10.0f, 10.0f}, alignCrop);
    ROID stillFov = nan, stillCrop = nan, dispFov = nan, dispCrop = nan;
    const bool main = NonZero(ctx.mainOutSize);
    const bool disp = NonZero(ctx.dispOutSize);
    if (main) {
        ZERUR_CHECK(PPS_Convert(fovIcaOut, FSIZE(Float(ctx.mainOutSize)), pps, &stillFov, &stillCrop),
                    "PPS_Convert failed on StillOut");
    }
    if (disp) {
        ZERUR_CHECK(PPS_Convert(fovIcaOut, FSIZE(Float(ctx.dispOutSize)), pps, &dispFov, &dispCrop),
                    "PPS_Convert failed on DispOut");
    }
    if (main) {
        stage.stillCrop = RoiOf(stillCrop.Offset, stillCrop.Size);
        stage.stillFov = RoiOf(stillFov.Offset, stillFov.Size);
        stage.stillOut = ctx.mainOutSize;
    }
    if (disp) {
        stage.dispCrop = RoiOf(dispCrop.Offset, dispCrop.Size);
        stage.dispFov = RoiOf(dispFov.Offset, dispFov.Size);
        stage.dispOut = ctx.dispOutSize;
    }
    return NC_LIB_SUCCESS;
}

// The single-frame MFHDR exposure's windows at the factor sc: the super-resolution window scaled
// onto whole pixels, the sensor-size window win at the shift d that keeps it there, the zoom window
// seen from win and the PPS crop cut from win.
struct Snapshot680 {
    ROID scaledOut;
    ROID dzScaled;
    ROID fixCropd;
    FLOAT2 d;
    ROID win;
    ROID dzRel;
    ROID ppsCrop;
};

uint32_t PlaceSnapshot(const StillCtx680& ctx, const FLOAT2& in, const FLOAT2& sr, const FLOAT2& sc,
                       const ROID& dzWinD, const ROID& srOutFovd, Snapshot680& s) {
    s.scaledOut = srOutFovd * sc;
    s.dzScaled = ctx.tembraFlow != 0u ? Clamp16(dzWinD, ROI_INSIDE) * sc : WholeRoid(in);
    const ROID alignCrop = Aligned_ROID_Crop<1u, 1u>(s.scaledOut, s.scaledOut.Size, false);
    if (IsNaN(alignCrop)) {
        ZERUR_LOG_ERROR_IN_AT("FinalHdrSnapshot", __LINE__, "Aligned_ROID_Crop failed on alignCrop");
        return NC_LIB_GENERAL_ERROR;
    }
    s.fixCropd = Non_Aligned_ROID_Crop(s.scaledOut, in);
    if (OffsetOrSizeNaN(s.fixCropd)) {
        ZERUR_LOG_ERROR_IN_AT("FinalHdrSnapshot", __LINE__, "Non_Aligned_ROID_Crop failed on fixCropd");
        return NC_LIB_GENERAL_ERROR;
    }
    const FLOAT2 shift = s.scaledOut.Offset - alignCrop.Offset;
    const FLOAT2 over = f2max(alignCrop.Offset + s.scaledOut.Size - in, 0.0f);
    s.d = shift + over;
    s.win = MakeRoid(s.d, s.fixCropd.Size, s.fixCropd.Domain);
    const ROID alignedRel = s.win - s.scaledOut;
    s.dzRel = s.win - s.dzScaled;
    s.ppsCrop = Aligned_ROID_Crop<8u, 8u>(alignedRel, Clamp<16u>(sc * in / sr), false);
    return NC_LIB_SUCCESS;
}

uint32_t FinalHdrSnapshot(StillCtx680& ctx, const FLOAT2& in, const FLOAT2& sr, const ROID& dzWinD,
                          const ROID& srOutFovd, const ROID& srResFovd) {
    const bool tembra = ctx.tembraFlow != 0u;
    // Scale the super-resolution window to a whole number of pixels; one more where the crop would
    // otherwise leave the image.
    FLOAT2 sc = Float(ceil_pxl<1u, 1u>(srOutFovd.Size)) / srOutFovd.Size;
    Snapshot680 s;
    ZERUR_RETURN_ON_FAILURE(PlaceSnapshot(ctx, in, sr, sc, dzWinD, srOutFovd, s));
    const FLOAT2 roomy = ScaleKeepingTheCropInside(sc, srOutFovd.Size, s.d, s.win, s.ppsCrop);
    if (roomy.x != sc.x || roomy.y != sc.y) {
        sc = roomy;
        ZERUR_RETURN_ON_FAILURE(PlaceSnapshot(ctx, in, sr, sc, dzWinD, srOutFovd, s));
    }
    // The regions of the ICA are written inverted: the image seen from the window.
    const ICA_st ica = IcaRecord(WholeRoid(in),
                                 MakeRoid({-s.scaledOut.Offset.x, -s.scaledOut.Offset.y}, s.scaledOut.Domain,
                                          s.scaledOut.Size),
                                 MakeRoid({-s.d.x, -s.d.y}, s.fixCropd.Domain, s.fixCropd.Size));
    const PPS_st pps = PpsRecord(s.dzRel, s.dzRel, NanRoid(), in, sr / sc, s.ppsCrop);
    const VorEzu2IpeParams request = MainRequest(ctx.ldOutSize);
    ROID outFov = NanRoid();
    ZERUR_CHECK(IPE_Config(ctx.numPasses, ica, false, nullptr, pps, nullptr, &request, &ctx.stagedIpeCfg, &outFov,
                           nullptr, nullptr),
                "IPE_Config failed on MFHDR snapshot");
    ZERUR_CHECK(FillZurUdiResidualFovs(tembra ? outFov : dzWinD, NanRoid(), NanRoid(), &ctx.residualFovs),
                "FillZurUdiResidualFovs failed on MFHDR snapshot");
    switch (CompareResidual(outFov, srResFovd, in)) {
        case ResidualMismatch::Domain:
            ZERUR_LOG_ERROR("Snapshot to MMF/MFNR have differnet residual Domain");
            return NC_LIB_GENERAL_ERROR;
        case ResidualMismatch::Size:
            ZERUR_LOG_ERROR("Snapshot to MMF/MFNR have differnet residual Size");
            return NC_LIB_GENERAL_ERROR;
        case ResidualMismatch::Offset:
            ZERUR_LOG_ERROR("Snapshot to MMF/MFNR have differnet residual Offset");
            return NC_LIB_GENERAL_ERROR;
        case ResidualMismatch::None:
            break;
    }
    return NC_LIB_SUCCESS;
}

uint32_t FinalHdr(StillCtx680& ctx, const FLOAT2& in, const FLOAT2& full) {
    const bool tembra = ctx.tembraFlow != 0u;
    // A factor that adds no pixel on both axes is no super-resolution at all.
    const float srMin = SmallestUpscale(in);
    FLOAT2 sr = {1.0f, 1.0f};
    FLOAT2 cropSize = in;
    if (ctx.srScale.x > srMin && ctx.srScale.y > srMin) {
        sr = ctx.srScale;
        cropSize = in / sr;
    }
    const ROID dzWinD = MakeRoid(ctx.dzWIN_OUT.Offset, ctx.dzWIN_OUT.Size, in);
    const ROID srOutFovd = Clamp16(Non_Aligned_ROID_Crop(dzWinD, Clamp<16u>(cropSize)), ROI_INSIDE);
    if (OffsetOrSizeNaN(srOutFovd)) {
        ZERUR_LOG_ERROR("Non_Aligned_ROID_Crop failed on srOutFovd");
        return NC_LIB_GENERAL_ERROR;
    }
    ROID srResFovd = tembra ? (srOutFovd - dzWinD) * sr : WholeRoid(in);
    if (!(std::fabs(srResFovd.Domain.x - in.x) <= 0.00505f) || !(std::fabs(srResFovd.Domain.y - in.y) <= 0.00505f)) {
        ZERUR_LOG_ERROR("srResFovd Domain is not equal to sensorSize");
        return NC_LIB_GENERAL_ERROR;
    }
    srResFovd = srResFovd * (in / srResFovd.Domain);
    StageCfg680& stage = ctx.stage[ZURUDI_MF_FINAL];
    if (!(ctx.stillKind == kStillKindHdr && ctx.mfFramesNum == 1u)) {
        stage.ica1[0].outWin = RoiOf({0.0f, 0.0f}, ToFloat2(ctx.fullResPass[0].out.imageSize));
        ZERUR_CHECK(FillZurUdiResidualFovs(tembra ? srResFovd : dzWinD, NanRoid(), NanRoid(), &ctx.residualFovs),
                    "FillZurUdiResidualFovs failed on MMF");
    } else {
        const uint32_t status = FinalHdrSnapshot(ctx, in, sr, dzWinD, srOutFovd, srResFovd);
        if (status != NC_LIB_SUCCESS) return status;
    }
    stage.stillCrop = RoiOf({0.0f, 0.0f}, full);
    stage.stillOut = ToDim(ctx.fullResPass[0].out.imageSize);
    stage.stillFov = RoiOf({0.0f, 0.0f}, full);
    return NC_LIB_SUCCESS;
}

uint32_t Ipe(uint32_t flow, ZurUdiMultiFrameMode mfMode, StillCtx680& ctx) {
    const FLOAT2 in = FSIZE(Float(ctx.ldOutSize));
    const FLOAT2 full = Float(ctx.ipeFullSize);
    const FLOAT2 fovcSize = FSIZE(ctx.dzWIN_OUT.Size / ctx.fovcScale);
    ctx.dzWinFovc = RoiOf(ctx.dzWIN_OUT.Offset + (ctx.dzWIN_OUT.Size - fovcSize) * 0.5f, fovcSize);
    if ((flow & 1u) != 0u && flow != 1u && flow != 3u) {
        ZERUR_LOG_ERROR("Undefined type");
        return NC_LIB_GENERAL_ERROR;
    }
    StageCfg680& stage = ctx.stage[mfMode];
    stage.useBpsInput = ctx.mfFramesNum == 1u || mfMode == ZURUDI_MF_ANCHOR || mfMode == ZURUDI_MF_BLEND;
    stage.nonHdr = (flow & 1u) == 0u;
    if (stage.useBpsInput && ctx.bpsFovSize.x > 0.0f) {
        // ICA1 maps the BPS outputs onto the full-resolution pyramid.
        for (uint32_t k = 0; k < ZURUDI_MAX_ICA_PASSES; ++k) {
            const float levelScale = kLevelScale[k];
            IcaPass680& pass = stage.ica1[k];
            if (k == 0u) {
                pass.in = PixelRoi(ctx.sensorSize, ctx.bpsFovOffset, ctx.bpsFovSize);
                pass.out = PixelRoi(ctx.ipeFullSize, {0.0f, 0.0f}, full);
                pass.outWin = RoiOf({0.0f, 0.0f}, full);
            } else {
                const DIM outImage = ceil_pxl<2u, 2u>(full * levelScale);
                pass.in = PixelRoi(ceil_pxl<2u, 2u>(Float(ctx.sensorSize) * levelScale),
                                   ctx.bpsFovOffset * levelScale, FSIZE(ctx.bpsFovSize * levelScale));
                pass.out = PixelRoi(outImage, {0.0f, 0.0f}, FSIZE(full * levelScale));
                pass.outWin = RoiOf({0.0f, 0.0f}, FSIZE(Float(outImage)));
            }
            pass.enabled = true;
        }
    } else {
        for (uint32_t k = 0; k < ZURUDI_MAX_ICA_PASSES; ++k) stage.ica1[k] = ctx.fullResPass[k];
    }
    switch (mfMode) {
        case ZURUDI_MF_BLEND:
            for (uint32_t k = 0; k < ZURUDI_MAX_ICA_PASSES; ++k) {
                stage.ica2[k] = ctx.fullResPass[k];
                stage.ica2[k].enabled = true;
            }
            return NC_LIB_SUCCESS;
        case ZURUDI_MF_ANCHOR:
            return NC_LIB_SUCCESS;
        case ZURUDI_MF_EQUALIZE: {
            // An identity pass over the whole image with the main output at the image size.
            const ROID whole = WholeRoid(in);
            const VorEzu2IpeParams request = MainRequest(ctx.ldOutSize);
            ROID vid = NanRoid();
            ROID disp = NanRoid();
            ZERUR_CHECK(IPE_Config(ctx.numPasses, IcaRecord(whole, whole, whole), false, nullptr,
                                   VideoPps(whole, in, {1.0f, 1.0f}, whole), nullptr, &request, &ctx.stagedIpeCfg,
                                   &vid, &disp, nullptr),
                        "IPE_Config failed on mfEqualization");
            return NC_LIB_SUCCESS;
        }
        case ZURUDI_MF_FINAL:
        default:
            return stage.nonHdr ? FinalNonHdr(ctx, in, full) : FinalHdr(ctx, in, full);
    }
}

uint32_t MfFlow(uint32_t flow, unsigned mfFramesNum, const ZeRurIcaGrid_t* ldFullOutToIn, const DIM& regOutSize,
                StillCtx680& ctx) {
    ctx.mfFramesNum = mfFramesNum;
    ZERUR_CHECK_OR(NC_LIB_GENERAL_ERROR, Bps(ldFullOutToIn, regOutSize, ctx), "Bps failed");
    if (mfFramesNum != 1u) {
        // Reg logs its own failure.
        const uint32_t status = Reg(regOutSize, ctx);
        if (status != NC_LIB_SUCCESS) return status;
        ZERUR_CHECK(Ipe(flow, ZURUDI_MF_ANCHOR, ctx), "Ipe ZURUDI_MF_ANCHOR failed");
        ZERUR_CHECK(Ipe(flow, ZURUDI_MF_BLEND, ctx), "Ipe ZURUDI_MF_BLEND failed");
        if (ctx.tembraFlow != 0u) ZERUR_CHECK(Ipe(flow, ZURUDI_MF_EQUALIZE, ctx), "Ipe ZURUDI_MF_EQUALIZE failed");
    }
    ZERUR_CHECK(Ipe(flow, ZURUDI_MF_FINAL, ctx), "Ipe ZURUDI_MF_FINAL failed");
    return NC_LIB_SUCCESS;
}

// ---------------------------------------------------------------------------------------------
// Fillers
// ---------------------------------------------------------------------------------------------
// The messages of the stage fill's steps are its own.
constexpr const char* kFillIpeCfgTembra = "FillIPECfgTembra";

// ICA1, per level: the input (the BPS outputs or the full-resolution pyramid) and the output
// window; the full level of a stage without HDR writes the IPE crop, seen from the crop.
void FillIca1Tembra(const StillCtx680& ctx, const StageCfg680& s, VorEzu2IpeFrameCfg& cfg) {
    const FLOAT2 full = Float(ctx.ipeFullSize);
    const bool bpsCropped = ctx.maxSR > 1.0f && ctx.mfFramesNum >= 2u;
    const uint32_t levels = std::min(ctx.numPasses, ZURUDI_MAX_ICA_PASSES);
    cfg.ica1Mapping.numPasses = ctx.numPasses;
    for (uint32_t k = 0; k < levels; ++k) {
        VorEzu2IcaMapping& mapping = cfg.ica1Mapping.passMapping[k];
        if (s.useBpsInput) {
            mapping.inputImageRoi.imageSize =
                bpsCropped ? Rounded(ToFloat2(ctx.bpsOut[k].size)) : ctx.bpsOut[k].imageSize;
            mapping.inputImageRoi.offset = s.ica1[k].in.offset;
            mapping.inputImageRoi.size = s.ica1[k].in.size;
        } else {
            mapping.inputImageRoi = ctx.fullResPass[k].out;
        }
        mapping.inputValidSize = ValidSize(mapping.inputImageRoi.offset, mapping.inputImageRoi.size);
        mapping.outputImageRoi.imageSize = Rounded(s.ica1[k].outWin.Size);
        if (k == 0u) {
            if (s.nonHdr) {
                mapping.outputImageRoi.offset = {-s.ica1[0].outWin.Offset.x, -s.ica1[0].outWin.Offset.y};
                mapping.outputImageRoi.size = ToZeRur(ToFloat2(s.ica1[0].out.imageSize));
            } else {
                mapping.outputImageRoi.offset = {0.0f, 0.0f};
                mapping.outputImageRoi.size = ToZeRur(full);
            }
        } else {
            mapping.outputImageRoi.offset = {0.0f, 0.0f};
            mapping.outputImageRoi.size = ToZeRur(full * kLevelScale[k]);
        }
    }
}

// ICA2 of the blend stage: each level of the full-resolution pyramid onto itself.
void FillIca2Tembra(const StillCtx680& ctx, const StageCfg680& s, VorEzu2IpeFrameCfg& cfg) {
    if (!s.ica2[0].enabled) return;
    const FLOAT2 full = Float(ctx.ipeFullSize);
    const uint32_t levels = std::min(ctx.numPasses, ZURUDI_MAX_ICA_PASSES);
    cfg.ica2Mapping.numPasses = ctx.numPasses;
    for (uint32_t k = 0; k < levels; ++k) {
        VorEzu2IcaMapping& mapping = cfg.ica2Mapping.passMapping[k];
        const ZeRurROI_t& pyramid = ctx.fullResPass[k].out;
        mapping.inputImageRoi = {pyramid.imageSize, {0.0f, 0.0f}, ToZeRur(full * kLevelScale[k])};
        mapping.inputValidSize = ValidSize(pyramid.offset, pyramid.size);
        if (k == 0u) {
            mapping.outputImageRoi.imageSize = Rounded(ToFloat2(s.ica2[0].out.size));
            mapping.outputImageRoi.offset = {-s.ica2[0].out.offset.x, -s.ica2[0].out.offset.y};
            mapping.outputImageRoi.size = ToZeRur(ToFloat2(Rounded(s.ica2[0].outWin.Size)));
        } else {
            mapping.outputImageRoi.imageSize = Rounded(s.ica2[k].outWin.Size);
            mapping.outputImageRoi.offset = {0.0f, 0.0f};
            mapping.outputImageRoi.size = ToZeRur(full * kLevelScale[k]);
        }
    }
}

// The striping inputs: the main input, the temporal filter's crop (the IPE crop over the full
// output of a stage without HDR, else the whole image) and, for the final stage, the PPS outputs.
uint32_t FillStripingTembra(ZurUdiMultiFrameMode mfMode, const StageCfg680& s, VorEzu2IpeFrameCfg& cfg) {
    VorEzu2IpeStripingConfig& st = cfg.ipeStripingInputs;
    st.mainInputSize = s.ica1[0].out.imageSize;
    if (s.nonHdr && s.ica1[0].enabled) {
        const ZeRurROI_t& o = cfg.ica1Mapping.passMapping[0].outputImageRoi;
        const FLOAT2 image = ToFloat2(o.imageSize);
        const FLOAT2 size = ToFloat2(o.size);
        st.tfCropWindow = {ToZeRur(FLOAT2{-o.offset.x, -o.offset.y} / size), ToZeRur(image / size)};
        ZERUR_CHECK_FROM(kZeRurLogSite, __LINE__, kFillIpeCfgTembra, ZERUR_CALL_STATUS,
                         SanitizeRoiForSize(st.tfCropWindow, FSIZE(image)),
                         "SanitizeRoiForSize of ipeStripingInputs.tfCropWindow failed");
    } else {
        st.tfCropWindow = {{0.0f, 0.0f}, {1.0f, 1.0f}};
    }
    if (mfMode != ZURUDI_MF_FINAL) return NC_LIB_SUCCESS;
    const FLOAT2 main = ToFloat2(st.mainInputSize);
    const FSIZE mainSize(main);
    st.videoOutSize = ToImageSize(s.stillOut);
    st.videoOutCropWindow = {ToZeRur(s.stillCrop.Offset / main), ToZeRur(s.stillCrop.Size / main)};
    ZERUR_CHECK_FROM(kZeRurLogSite, __LINE__, kFillIpeCfgTembra, ZERUR_CALL_STATUS,
                     SanitizeRoiForSize(st.videoOutCropWindow, mainSize),
                     "SanitizeRoiForSize of ipeStripingInputs.videoOutCropWindow failed");
    st.displayOutSize = ToImageSize(s.dispOut);
    st.displayOutCropWindow = {ToZeRur(s.dispCrop.Offset / main), ToZeRur(s.dispCrop.Size / main)};
    ZERUR_CHECK_FROM(kZeRurLogSite, __LINE__, kFillIpeCfgTembra, ZERUR_CALL_STATUS,
                     SanitizeRoiForSize(st.displayOutCropWindow, mainSize),
                     "SanitizeRoiForSize of ipeStripingInputs.displayOutCropWindow failed");
    return NC_LIB_SUCCESS;
}

// One stage record: the configuration built whole (equalization, single-frame MFHDR final stage),
// or the two ICAs and the striping inputs.
uint32_t FillIPECfgTembra(const StillCtx680& ctx, ZurUdiMultiFrameMode mfMode, VorEzu2IpeFrameCfg& cfg) {
    if (mfMode == ZURUDI_MF_EQUALIZE ||
        (ctx.stillKind == kStillKindHdr && mfMode == ZURUDI_MF_FINAL && ctx.mfFramesNum == 1u)) {
        cfg = ctx.stagedIpeCfg;
        return NC_LIB_SUCCESS;
    }
    std::memset(&cfg, 0, sizeof cfg);
    const StageCfg680& s = ctx.stage[mfMode];
    FillIca1Tembra(ctx, s, cfg);
    FillIca2Tembra(ctx, s, cfg);
    return FillStripingTembra(mfMode, s, cfg);
}

uint32_t FillNoxIpe(const Nox::Nox_ipe& nox, VorEzu2IpeFrameCfg& cfg) {
    // A bypassed ICA has no pass, so its Full mapping stays empty, as a pass beyond the count is.
    cfg.ica1Mapping.numPasses = nox.icaBypass ? 0u : 1u;
    if (!nox.icaBypass) {
        VorEzu2IcaMapping& mapping = cfg.ica1Mapping.passMapping[0];
        mapping.inputImageRoi = nox.icaIn;
        mapping.inputValidSize = ValidSize(nox.icaIn.offset, nox.icaIn.size);
        mapping.outputImageRoi = nox.icaOut;
    }
    VorEzu2IpeStripingConfig& st = cfg.ipeStripingInputs;
    st.mainInputSize = nox.icaOut.imageSize;
    st.tfCropWindow = {{0.0f, 0.0f}, {1.0f, 1.0f}};
    st.videoOutSize = ToImageSize(nox.ppsOut);
    const FLOAT2 main = ToFloat2(st.mainInputSize);
    st.videoOutCropWindow = {ToZeRur(nox.ppsCrop.Offset / main), ToZeRur(nox.ppsCrop.Size / main)};
    ZERUR_CHECK(SanitizeRoiForSize(st.videoOutCropWindow, FSIZE(main)),
                "Failed ipeStripingInputs.videoOutCropWindow check");
    return NC_LIB_SUCCESS;
}

// ---------------------------------------------------------------------------------------------
// The copy of the plan into the caller's record, step by step
// ---------------------------------------------------------------------------------------------
// The fill steps' messages are logged under the name of the function that runs them.
constexpr const char* kFillExpSteps = "FillExpSteps";

ZeRurROI_t WholePixelRoi(const ZeRurImageSize_t& size) { return {size, {0.0f, 0.0f}, ToZeRur(ToFloat2(size))}; }

// The BPS outputs and the crop from the sensor image: the sensor-based images when super-resolution
// did not crop the BPS, else the cropped regions rounded to whole pixels. The full output must fit
// the sensor.
uint32_t FillBpsOutputs(const StillCtx680& ctx, VorEzu2StillMFFrameConfig& out) {
    const bool cropped = ctx.maxSR > 1.0f && ctx.mfFramesNum >= 2u;
    const bool fourPasses = ctx.numPasses >= 4u;
    VorEzu2CropAndScale& crop = out.bpsOutFullCrop;
    crop.inputImageRoi.imageSize = ToImageSize(ctx.sensorSize);
    if (!cropped) {
        out.bpsOutSizeFull = ctx.bpsOut[0].imageSize;
        out.bpsOutSizeDS4 = ctx.bpsOut[1].imageSize;
        out.bpsOutSizeDS16 = ctx.bpsOut[2].imageSize;
        out.bpsOutSizeDS64 = fourPasses ? ctx.bpsOut[3].imageSize : ZeRurImageSize_t{0u, 0u};
        crop.inputImageRoi.offset = {0.0f, 0.0f};
        crop.inputImageRoi.size = ToZeRur(Float(ctx.sensorSize));
        crop.outputImageRoi = WholePixelRoi(out.bpsOutSizeFull);
    } else {
        out.bpsOutSizeFull = Rounded(ToFloat2(ctx.bpsOut[0].size));
        out.bpsOutSizeDS4 = Rounded(ToFloat2(ctx.bpsOut[1].size));
        out.bpsOutSizeDS16 = Rounded(ToFloat2(ctx.bpsOut[2].size));
        out.bpsOutSizeDS64 = fourPasses ? Rounded(ToFloat2(ctx.bpsOut[3].size)) : ZeRurImageSize_t{0u, 0u};
        crop.inputImageRoi.offset = ctx.bpsInCrop.offset;
        crop.inputImageRoi.size = ctx.bpsInCrop.size;
        crop.outputImageRoi = {out.bpsOutSizeFull, ctx.bpsOut[0].offset, ctx.bpsOut[0].size};
    }
    if (out.bpsOutSizeFull.widthPixels > ctx.sensorSize.x || out.bpsOutSizeFull.heightLines > ctx.sensorSize.y) {
        ZERUR_LOG_ERROR_IN_AT(kFillExpSteps, __LINE__, "bpsOutSizeFull exceeds sensor IN");
        return NC_LIB_GENERAL_ERROR;
    }
    return NC_LIB_SUCCESS;
}

// The scale from the BPS full output to the registration image, for a multi-frame exposure.
uint32_t FillBpsRegistration(const StillCtx680& ctx, VorEzu2StillMFFrameConfig& out) {
    if (ctx.mfFramesNum >= 2u) {
        out.bpsRegCropAndScale.inputImageRoi = WholePixelRoi(out.bpsOutSizeFull);
        out.bpsRegCropAndScale.outputImageRoi = WholePixelRoi(ToImageSize(ctx.regIcaMapping.inImageSize));
    } else {
        std::memset(&out.bpsRegCropAndScale, 0, sizeof out.bpsRegCropAndScale);
    }
    return NC_LIB_SUCCESS;
}

// The LD grid's crop on the sensor and its output window, normalised to their images.
uint32_t FillIcaGridRoi(const StillCtx680& ctx, VorEzu2StillMFFrameConfig& out) {
    std::memset(&out.icaGridRoi, 0, sizeof out.icaGridRoi);
    out.icaGridRoi.enabled = ctx.icaGridRoiEnabled ? 1u : 0u;
    if (!ctx.icaGridRoiEnabled) return NC_LIB_SUCCESS;
    const FLOAT2 sensor = Float(ctx.sensorSize);
    const FLOAT2 ld = Float(ctx.ldOutSize);
    out.icaGridRoi.cropRoi = {ToZeRur(ctx.icaGridCropRoi.Offset / sensor), ToZeRur(ctx.icaGridCropRoi.Size / sensor)};
    out.icaGridRoi.outRoi = {ToZeRur(ctx.icaGridOutRoi.Offset / ld), ToZeRur(ctx.icaGridOutRoi.Size / ld)};
    ZERUR_CHECK_FROM(kZeRurLogSite, __LINE__, kFillExpSteps, ZERUR_CALL_STATUS,
                     SanitizeRoiForSize(out.icaGridRoi.cropRoi, FSIZE(sensor)),
                     "SanitizeRoiForSize of icaGridRoi.cropRoi failed");
    ZERUR_CHECK_FROM(kZeRurLogSite, __LINE__, kFillExpSteps, ZERUR_CALL_STATUS,
                     SanitizeRoiForSize(out.icaGridRoi.outRoi, FSIZE(ld)),
                     "SanitizeRoiForSize of icaGridRoi.outRoi failed");
    return NC_LIB_SUCCESS;
}

// The ZIR warp of the registration image, when a registration image was planned.
uint32_t FillZirMapping(const StillCtx680& ctx, VorEzu2StillMFFrameConfig& out) {
    const RegIcaMapping680& reg = ctx.regIcaMapping;
    std::memset(&out.zirIcaMapping, 0, sizeof out.zirIcaMapping);
    if (NonZero(reg.inImageSize)) {
        out.zirIcaMapping.inputImageRoi = PixelRoi(reg.inImageSize, reg.inRoi.Offset, reg.inRoi.Size);
        out.zirIcaMapping.inputValidSize = ToImageSize(reg.inValidSize);
        out.zirIcaMapping.outputImageRoi = PixelRoi(reg.outImageSize, reg.outRoi.Offset, reg.outRoi.Size);
    }
    return NC_LIB_SUCCESS;
}

// The IPE stages: anchor, blend and equalization of a multi-frame exposure (zero for a single
// frame), and the final stage.
uint32_t FillStages(const StillCtx680& ctx, VorEzu2StillMFFrameConfig& out) {
    if (ctx.mfFramesNum < 2u) {
        std::memset(&out.mfAnchor, 0, sizeof out.mfAnchor);
        std::memset(&out.mfBlend, 0, sizeof out.mfBlend);
        std::memset(&out.mfEqualization, 0, sizeof out.mfEqualization);
        out.coarse2fullScale = out.coarseCenter = {0.0f, 0.0f};
    } else {
        out.coarse2fullScale = ToZeRur(ctx.coarse2fullScale);
        out.coarseCenter = ToZeRur(ctx.coarseCenter);
        ZERUR_CHECK_FROM(kZeRurLogSite, __LINE__, kFillExpSteps, ZERUR_CALL_STATUS,
                         FillIPECfgTembra(ctx, ZURUDI_MF_ANCHOR, out.mfAnchor),
                         "Failed to fill IPE Anchor configuration");
        ZERUR_CHECK_FROM(kZeRurLogSite, __LINE__, kFillExpSteps, ZERUR_CALL_STATUS,
                         FillIPECfgTembra(ctx, ZURUDI_MF_BLEND, out.mfBlend), "Failed to fill IPE Blend configuration");
        out.mfEqualization = ctx.stagedIpeCfg;
    }
    ZERUR_CHECK_FROM(kZeRurLogSite, __LINE__, kFillExpSteps, ZERUR_CALL_STATUS,
                     FillIPECfgTembra(ctx, ZURUDI_MF_FINAL, out.mfFinal), "Failed to fill IPE Final configuration");
    return NC_LIB_SUCCESS;
}

// 0 when the field of view is exactly the whole output image, else 1.
uint32_t ResidualActive(const ROI& fov, const DIM& image) {
    const FLOAT2 size = Float(image);
    return fov.Offset.x == 0.0f && fov.Offset.y == 0.0f && fov.Size.x == size.x && fov.Size.y == size.y ? 0u : 1u;
}

// The residual fields of view: the MFHDR exposure's own, else those the final stage's PPS leaves.
uint32_t FillResidualFovs(const StillCtx680& ctx, VorEzu2StillMFFrameConfig& out) {
    VorEzu2ResidualFovs& residual = out.residualFovs;
    if (ctx.stillKind == kStillKindHdr) {
        residual = ctx.residualFovs;
        return NC_LIB_SUCCESS;
    }
    const StageCfg680& finalStage = ctx.stage[ZURUDI_MF_FINAL];
    residual.vidResFov = PixelRoi(finalStage.stillOut, finalStage.stillFov.Offset, finalStage.stillFov.Size);
    residual.isVidActive = ResidualActive(finalStage.stillFov, finalStage.stillOut);
    if (finalStage.dispFov.Size.x != 0.0f && finalStage.dispFov.Size.y != 0.0f) {
        residual.dispResFov = PixelRoi(finalStage.dispOut, finalStage.dispFov.Offset, finalStage.dispFov.Size);
        residual.isDispActive = ResidualActive(finalStage.dispFov, finalStage.dispOut);
    } else {
        residual.isDispActive = 0u;
        std::memset(&residual.dispResFov, 0, sizeof residual.dispResFov);
    }
    // There is no application output in this generation; its region is written empty.
    residual.isAppActive = 0u;
    std::memset(&residual.appResFov, 0, sizeof residual.appResFov);
    return NC_LIB_SUCCESS;
}

// The downscale and the upscale pass of the low-light plan.
uint32_t FillNoxPasses(const StillCtx680& ctx, VorEzu2StillMFFrameConfig& out) {
    ZERUR_CHECK_FROM(kZeRurLogSite, __LINE__, kFillExpSteps, ZERUR_CALL_STATUS, FillNoxIpe(ctx.noxDs, out.noxDsCfg),
                     "Failed filling noxDsCfg");
    ZERUR_CHECK_FROM(kZeRurLogSite, __LINE__, kFillExpSteps, ZERUR_CALL_STATUS, FillNoxIpe(ctx.noxUs, out.noxUsCfg),
                     "Failed filling noxUsCfg");
    return NC_LIB_SUCCESS;
}

// The low-light passes, when they were planned.
uint32_t FillNoxCfg(const StillCtx680& ctx, VorEzu2StillMFFrameConfig& out) {
    std::memset(&out.noxDsCfg, 0, sizeof out.noxDsCfg);
    std::memset(&out.noxUsCfg, 0, sizeof out.noxUsCfg);
    if (!NonZero(ctx.noxDs.ppsOut)) return NC_LIB_SUCCESS;
    ZERUR_CHECK_FROM(kZeRurLogSite, __LINE__, kFillExpSteps, ZERUR_CALL_STATUS, FillNoxPasses(ctx, out),
                     "Failed to fill Nox configuration");
    return NC_LIB_SUCCESS;
}

using FillStep = uint32_t (*)(const StillCtx680&, VorEzu2StillMFFrameConfig&);
constexpr FillStep kFillSteps[] = {FillBpsOutputs, FillBpsRegistration, FillIcaGridRoi, FillZirMapping,
                                   FillStages,     FillResidualFovs,    FillNoxCfg};

// The fill steps in order; the first failure ends the copy.
uint32_t FillExpSteps(const StillCtx680& ctx, VorEzu2StillMFFrameConfig& out) {
    for (const FillStep step : kFillSteps) {
        const uint32_t status = step(ctx, out);
        if (status != NC_LIB_SUCCESS) return status;
    }
    return NC_LIB_SUCCESS;
}

uint32_t FillExpTembra(const StillCtx680& ctx, VorEzu2StillMFFrameConfig& out) {
    ZERUR_CHECK(FillExpSteps(ctx, out), "FillExp failed");
    return NC_LIB_SUCCESS;
}

// The low-light passes: the image downscaled by M, then brought back to full size, the ICA doing
// the share r of the upscale and the PPS the rest.
void PlanNoxPasses(float M, StillCtx680& ctx) {
    const FLOAT2 full = Float(ctx.ipeFullSize);
    const float r = g_ZurUdi_NoxIcaVsTrambUs;
    const DIM dsSize = ceil_pxl<2u, 2u>(full / M);
    const float usFactor = r + (1.0f - r) * M;
    const DIM usSize = ceil_pxl<2u, 2u>(full / usFactor);
    const FLOAT2 scaled = FSIZE(full / M);
    ctx.noxDs = {PixelRoi(ctx.ipeFullSize, {0.0f, 0.0f}, FSIZE(full)), PixelRoi(dsSize, {0.0f, 0.0f}, scaled),
                 M == 1.0f, RoiOf({0.0f, 0.0f}, FSIZE(Float(dsSize))), dsSize};
    ctx.noxUs = {PixelRoi(dsSize, {0.0f, 0.0f}, scaled), PixelRoi(usSize, {0.0f, 0.0f}, FSIZE(Float(usSize))),
                 M == 1.0f, RoiOf({0.0f, 0.0f}, FSIZE(Float(usSize))), ctx.ipeFullSize};
}

// The Orsolan flow's upscale of the alignment image, checked against the downscale pass.
uint32_t PlanAlignmentUpscale(float M, const FLOAT2& in, StillCtx680& ctx, VorEzu2IpeFrameCfg& cfg) {
    const ROID A = WholeRoid(in) / FLOAT2{4.0f, 4.0f};
    const ROID B = A * FLOAT2{4.0f, 4.0f};
    const ROID C = B / FLOAT2{M, M};
    const DIM usIn = ceil_pxl<2u, 2u>(C.Domain);
    const ROID usWhole = WholeRoid(Float(usIn));
    const VorEzu2IpeParams request = MainRequest(usIn);
    ROID vid = NanRoid();
    const uint32_t status = IPE_Config(1u, IcaRecord(A, C, C), false, nullptr,
                                       VideoPps(usWhole, Float(usIn), {1.0f, 1.0f}, usWhole), nullptr, &request, &cfg,
                                       &vid, nullptr, nullptr);
    if (status != NC_LIB_SUCCESS) return status;
    const Nox::Nox_ipe& ds = ctx.noxDs;
    const ZeRurImageSize_t dsOut = ToImageSize(ds.ppsOut);
    auto same = [](const ZeRurImageSize_t& a, const ZeRurImageSize_t& b) { return SameDim(ToDim(a), ToDim(b)); };
    if (!same(dsOut, cfg.ipeStripingInputs.videoOutSize)) {
        ZERUR_LOG_ERROR("Output sizes of Image DS are and ALGM US are different");
        return NC_LIB_GENERAL_ERROR;
    }
    if (!same(dsOut, ds.icaOut.imageSize)) {
        ZERUR_LOG_ERROR("Image DS output and ICAout sizes are different");
        return NC_LIB_GENERAL_ERROR;
    }
    if (ds.ppsCrop.Size.x != static_cast<float>(ds.ppsOut.x) || ds.ppsCrop.Size.y != static_cast<float>(ds.ppsOut.y)) {
        ZERUR_LOG_ERROR("Image DS output and PPS crop sizes are different");
        return NC_LIB_GENERAL_ERROR;
    }
    if (!same(cfg.ica1Mapping.passMapping[0].outputImageRoi.imageSize, dsOut)) {
        ZERUR_LOG_ERROR("Output size of Image DS and ALGM US ICAout are different");
        return NC_LIB_GENERAL_ERROR;
    }
    const ZeRurFloat2_t& cropSize = cfg.ipeStripingInputs.videoOutCropWindow.size;
    if (!(cropSize.x >= 0.99998993f && cropSize.y >= 0.99998993f)) {
        ZERUR_LOG_ERROR("ALGM US Output and PPS Crop are different");
        return NC_LIB_GENERAL_ERROR;
    }
    return NC_LIB_SUCCESS;
}

enum class Flow680 { Tembra, Orsolan, None };

Flow680 FlowOfChip(uint32_t version) {
    if (version == 0x60800u) return Flow680::Tembra;
    if (version == 0x50700u || version == 0x50800u || version == 0x60600u) return Flow680::Orsolan;
    return Flow680::None;
}

// ---------------------------------------------------------------------------------------------
// The entry point, step by step
// ---------------------------------------------------------------------------------------------
// The entry point's messages are its own, whichever step logs them.
constexpr const char* kCalcFrame680 = "ZurUdiStillCalcFrame680";
constexpr float kSrLimit = 2.0f;

// One call: the caller's arguments, what the request checks derive from them, and the call inputs
// of the planning context, which the checks compute in place.
struct StillRequest680 {
    ZurUdiStillFlowMode flowMode;
    const ZurUdiSensorData* sensorData;
    const ZeRurIcaGrid_t* ldFullOutToIn;
    const ZeRurImageSize_t* ldFullOutSize;
    const VorEzu2IpeParams* ipeParams;
    const ZeRurImageSize_t* regOutSize;
    const ZeRurROI_t* zoomWindow;
    float noxMLds;
    VorEzu2StillMFFrameConfig* stillConfig;
    bool isMF;           // a multi-frame exposure (MFNR, MFSR or MMF), with or without HDR
    bool isHdr;          // an exposure of an MFHDR capture
    uint32_t version;    // the Zorva hardware version
    bool gridInUse;      // the LD grid and its output size are given and the grid is enabled
    FSIZE zoomSize;      // the zoom window's size, checked
    bool mmf;            // the capture kinds without HDR
    bool mfsr;
    bool mfnr;
    FLOAT2 in;           // ldOutSize, checked
    bool display;        // a display output is requested
    StillCall680 call;
};

using RequestStep = uint32_t (*)(StillRequest680&);

// The required arguments in order; the registration size only for a multi-frame or MFHDR call.
uint32_t CheckArguments(StillRequest680& req) {
    const struct {
        const char* name;
        const void* pointer;
        bool required;
    } arguments[] = {{"sensorData", req.sensorData, true},
                     {"ipeParams", req.ipeParams, true},
                     {"zoomWindow", req.zoomWindow, true},
                     {"stillConfig", req.stillConfig, true},
                     {"regOutSize", req.regOutSize, req.isMF || req.isHdr}};
    for (const auto& argument : arguments) {
        if (argument.required && argument.pointer == nullptr) {
            ZERUR_LOG_ERROR_IN_AT(kCalcFrame680, __LINE__, "NULL pointer: %s", argument.name);
            return NC_LIB_INVALID_INPUT;
        }
    }
    return NC_LIB_SUCCESS;
}

// The zoom window inside its image, the sensor the LD output's size when the grid is in use, and a
// capture this generation plans.
uint32_t CheckCapture(StillRequest680& req) {
    const ZeRurROI_t& zoom = *req.zoomWindow;
    if (zoom.offset.x + zoom.size.x > static_cast<float>(zoom.imageSize.widthPixels) ||
        zoom.offset.y + zoom.size.y > static_cast<float>(zoom.imageSize.heightLines)) {
        ZERUR_LOG_ERROR_IN_AT(kCalcFrame680, __LINE__,
                              "zoomWindow exceeds ranges offset (%g, %g) size (%g, %g) image dize (%u %u)",
                              static_cast<double>(zoom.offset.x), static_cast<double>(zoom.offset.y),
                              static_cast<double>(zoom.size.x), static_cast<double>(zoom.size.y),
                              zoom.imageSize.widthPixels, zoom.imageSize.heightLines);
        return NC_LIB_INVALID_INPUT;
    }
    DIM& sensorSize = req.call.sensorSize;
    sensorSize = ToDim(req.sensorData->sensorSize);
    req.gridInUse = req.ldFullOutSize != nullptr && ZurUdiCheck::GridInUse(req.ldFullOutToIn);
    if (req.gridInUse && !SameDim(sensorSize, ToDim(*req.ldFullOutSize))) {
        ZERUR_LOG_ERROR_IN_AT(kCalcFrame680, __LINE__, "sensorSize %ux%u size should be equal to ldFullOutSize %ux%u",
                              sensorSize.x, sensorSize.y, req.ldFullOutSize->widthPixels,
                              req.ldFullOutSize->heightLines);
        return NC_LIB_INVALID_INPUT;
    }
    req.version = ZeRurChipInfo::s_zorvaVersion;
    if (!req.isMF && !req.isHdr) {
        ZERUR_LOG_ERROR_IN_AT(kCalcFrame680, __LINE__, "Snapshot only supported in MFHDR in current Zorva version %d",
                              static_cast<int>(req.version));
        return NC_LIB_INVALID_INPUT;
    }
    const ZeRurImageSize_t& app = req.ipeParams->appSize;
    if (app.widthPixels != 0u || app.heightLines != 0u) {
        ZERUR_LOG_ERROR_IN_AT(kCalcFrame680, __LINE__, "AppOut not supported in current Zorva version %d",
                              static_cast<int>(req.version));
        return NC_LIB_INVALID_INPUT;
    }
    return NC_LIB_SUCCESS;
}

// The LD output, the hardware flow of the chip and the capture kind.
uint32_t ChooseFlow(StillRequest680& req) {
    StillCall680& call = req.call;
    call.ldOutSize = req.gridInUse ? ToDim(*req.ldFullOutSize) : call.sensorSize;
    req.zoomSize = FSIZE(ToFloat2(req.zoomWindow->size));
    const Flow680 flow = FlowOfChip(req.version);
    if (flow == Flow680::None) {
        ZERUR_LOG_ERROR_IN_AT(kCalcFrame680, __LINE__, "Current HW not supported Zorva version %d",
                              static_cast<int>(req.version));
        return NC_LIB_INVALID_INPUT;
    }
    call.tembraFlow = flow == Flow680::Tembra ? 1u : 0u;
    call.stillKind = req.isHdr ? kStillKindHdr : kStillKindMultiFrame;
    req.mmf = !req.isHdr && req.flowMode == ZURUDI_STILL_MMF;
    req.mfsr = !req.isHdr && req.flowMode == ZURUDI_STILL_MFSR;
    req.mfnr = !req.isHdr && req.flowMode == ZURUDI_STILL_MFNR;
    return NC_LIB_SUCCESS;
}

// dzWIN_OUT: the zoom window fitted into the LD output, with the image's aspect ratio; and the
// capture kinds the flow does not plan.
uint32_t FitZoomWindow(StillRequest680& req) {
    StillCall680& call = req.call;
    req.in = FSIZE(Float(call.ldOutSize));
    const FLOAT2& in = req.in;
    call.dzWIN_OUT = RoiOf(ToFloat2(req.zoomWindow->offset), req.zoomSize);
    ZERUR_CHECK_FROM(kZeRurLogSite, __LINE__, kCalcFrame680, ZERUR_CALL_STATUS,
                     ROI_Fix(&call.dzWIN_OUT, RoiOf({0.0f, 0.0f}, in)), "ROI_Fix failed on dzWIN_OUT");
    if (std::fabs(call.dzWIN_OUT.Size.x / call.dzWIN_OUT.Size.y - in.x / in.y) > 0.00101f) {
        ZERUR_LOG_ERROR_IN_AT(kCalcFrame680, __LINE__, "dzWIN_OUT and sensor aspect ratio are different");
        return NC_LIB_INVALID_INPUT;
    }
    const bool tembra = call.tembraFlow != 0u;
    if (req.mmf && !tembra) {
        ZERUR_LOG_ERROR_IN_AT(kCalcFrame680, __LINE__, "MMF is not supported in Orsolan");
        return NC_LIB_INVALID_INPUT;
    }
    if ((req.mfnr || req.mfsr) && tembra) {
        ZERUR_LOG_ERROR_IN_AT(kCalcFrame680, __LINE__, "MFNR and MFSR are not supported in Tembra");
        return NC_LIB_INVALID_INPUT;
    }
    return NC_LIB_SUCCESS;
}

// The super-resolution factor srScale, from the capture kind and maxSR.
uint32_t ChooseSuperResolution(StillRequest680& req) {
    StillCall680& call = req.call;
    const float maxSR = call.maxSR;
    call.srScale = {1.0f, 1.0f};
    if (req.mfnr) {
        if (maxSR != 1.0f) {
            ZERUR_LOG_ERROR_IN_AT(kCalcFrame680, __LINE__, "MFNR MAX_SR does not equal 1");
            return NC_LIB_INVALID_INPUT;
        }
    } else if (req.mfsr) {
        if (maxSR != kSrLimit) {
            ZERUR_LOG_ERROR_IN_AT(kCalcFrame680, __LINE__, "MFSR MAX_SR is not equal to SRlimit(=%g)",
                                  static_cast<double>(kSrLimit));
            return NC_LIB_INVALID_INPUT;
        }
        call.srScale = {kSrLimit, kSrLimit};
    } else if (req.isHdr && call.tembraFlow == 0u) {
        if (maxSR != 1.0f) {
            ZERUR_LOG_ERROR_IN_AT(kCalcFrame680, __LINE__, "SR is not supported in MFHDR mode on Harlbeck");
            return NC_LIB_INVALID_INPUT;
        }
    } else {
        if (!(maxSR >= 1.0f && maxSR <= kSrLimit)) {
            ZERUR_LOG_ERROR_IN_AT(kCalcFrame680, __LINE__, "MAX_SR is in not within [1,SRlimit] range");
            return NC_LIB_INVALID_INPUT;
        }
        // Never more super-resolution than the zoom asks for.
        call.srScale = f2min(req.in / call.dzWIN_OUT.Size, maxSR);
    }
    return NC_LIB_SUCCESS;
}

// The image sizes within their limits (the statuses summed), the LD output the sensor's size, and
// numPasses: a pyramid level for every factor of 4 the image exceeds the minimum image.
uint32_t CheckImages(StillRequest680& req) {
    StillCall680& call = req.call;
    const VorEzu2IpeParams& ipe = *req.ipeParams;
    call.mainOutSize = ToDim(ipe.outSize);
    call.dispOutSize = ToDim(ipe.dispSize);
    req.display = NonZero(call.dispOutSize);
    uint32_t imageStatus = Image_Validation(call.sensorSize, MinSensorSize, MaxSensorSize);
    imageStatus += Image_Validation(call.mainOutSize, MinIPEout, MaxIPEout);
    if (!req.isHdr && req.display) imageStatus += Image_Validation(call.dispOutSize, MinIPEout, MaxIPEout);
    if (req.isMF) {
        const DIM maxReg = {std::min(MaxBpsRegOut.x, call.sensorSize.x), std::min(MaxBpsRegOut.y, call.sensorSize.y)};
        const DIM reg = ToDim(*req.regOutSize);
        imageStatus += Image_Validation(reg, MinImage, maxReg);
    }
    ZERUR_CHECK_FROM(kZeRurLogSite, __LINE__, kCalcFrame680, ZERUR_CALL_STATUS, imageStatus,
                     "Image_Validation failed on inputs");
    if (!SameDim(call.sensorSize, call.ldOutSize)) {
        ZERUR_LOG_ERROR_IN_AT(kCalcFrame680, __LINE__, "OUT size is not equal to IN size");
        return NC_LIB_INVALID_INPUT;
    }
    const FLOAT2& in = req.in;
    const float levels =
        std::log(std::fmin(in.x / static_cast<float>(MinImage.x), in.y / static_cast<float>(MinImage.y))) / 1.3862944f +
        1.0f;
    call.numPasses = std::min(4u, ZeRurSaturateToUint32(levels));
    if (call.numPasses != 3u && call.numPasses != 4u) {
        ZERUR_LOG_ERROR_IN_AT(kCalcFrame680, __LINE__, "Out size not valid for 3-4 passes");
        return NC_LIB_INVALID_INPUT;
    }
    return NC_LIB_SUCCESS;
}

// The main output requested, and the outputs within the PPS's range of scales.
uint32_t CheckOutputs(StillRequest680& req) {
    const StillCall680& call = req.call;
    if (!NonZero(call.mainOutSize)) {
        if (req.display) {
            ZERUR_LOG_ERROR_IN_AT(kCalcFrame680, __LINE__, "Please switch mainOut and dispOut");
        } else {
            ZERUR_LOG_ERROR_IN_AT(kCalcFrame680, __LINE__, "mainOutSize and dispOutSize are not set");
        }
        return NC_LIB_INVALID_INPUT;
    }
    FLOAT2 sMain;
    Crop_size(Float(call.mainOutSize), req.in, &sMain);
    FLOAT2 big = sMain;
    FLOAT2 small = sMain;
    if (req.display) {
        FLOAT2 sDisp;
        Crop_size(Float(call.dispOutSize), req.in, &sDisp);
        big = f2max(sMain, sDisp);
        small = f2min(sMain, sDisp);
    }
    if (big.x / small.x > 16.0f || big.y / small.y > 16.0f) {
        ZERUR_LOG_ERROR_IN_AT(
            kCalcFrame680, __LINE__,
            "Range between biggest and smallest IPE outputs is too big: Still_out %ux%u, Disp_out %ux%u",
            call.mainOutSize.x, call.mainOutSize.y, call.dispOutSize.x, call.dispOutSize.y);
        return NC_LIB_INVALID_INPUT;
    }
    if (big.x > 10.0f || big.y > 10.0f) {
        ZERUR_LOG_ERROR_IN_AT(kCalcFrame680, __LINE__,
                              "PPS upscale exceeds max PPS US limit: maxScale %fx%f, MaxPPSus %f",
                              static_cast<double>(big.x), static_cast<double>(big.y), 10.0);
        return NC_LIB_INVALID_INPUT;
    }
    return NC_LIB_SUCCESS;
}

// The low-light downscale within its range, without super-resolution, on the multi-frame exposure
// of an MFHDR capture only.
uint32_t CheckNox(StillRequest680& req) {
    if (req.noxMLds == 0.0f) return NC_LIB_SUCCESS;
    if (req.noxMLds < 1.0f || req.noxMLds > 2.0f) {
        ZERUR_LOG_ERROR_IN_AT(kCalcFrame680, __LINE__, "noxMLds is out of range");
        return NC_LIB_INVALID_INPUT;
    }
    if (req.call.maxSR > 1.0f) {
        ZERUR_LOG_ERROR_IN_AT(kCalcFrame680, __LINE__, "No Super Resolution with Nox");
        return NC_LIB_INVALID_INPUT;
    }
    if (!(req.isMF && req.isHdr)) {
        if (req.call.tembraFlow != 0u) {
            ZERUR_LOG_ERROR_IN_AT(kCalcFrame680, __LINE__, "Nox supports only MFHDR on the MMF exposure");
        } else {
            ZERUR_LOG_ERROR_IN_AT(kCalcFrame680, __LINE__, "Nox supports only MFHDR on the MFNR exposure");
        }
        return NC_LIB_INVALID_INPUT;
    }
    return NC_LIB_SUCCESS;
}

constexpr RequestStep kRequestSteps[] = {CheckArguments, CheckCapture, ChooseFlow, FitZoomWindow,
                                         ChooseSuperResolution, CheckImages, CheckOutputs, CheckNox};

using PlanStep = uint32_t (*)(const StillRequest680&, StillCtx680&);

uint32_t RunInit(const StillRequest680&, StillCtx680& ctx) {
    ZERUR_CHECK_FROM(kZeRurLogSite, __LINE__, kCalcFrame680, ZERUR_CALL_STATUS, Init(ctx), "Init failed");
    return NC_LIB_SUCCESS;
}

// The exposure's stages: one frame, or two for a multi-frame exposure.
uint32_t RunMfFlow(const StillRequest680& req, StillCtx680& ctx) {
    const ZeRurImageSize_t* reg = req.regOutSize;
    ZERUR_CHECK_FROM(kZeRurLogSite, __LINE__, kCalcFrame680, ZERUR_CALL_STATUS,
                     MfFlow(req.isHdr ? MFFLOW_HDR : MFFLOW_NON_HDR, req.isMF ? 2u : 1u, req.ldFullOutToIn,
                            reg != nullptr ? ToDim(*reg) : DIM{0u, 0u}, ctx),
                     "MfFlow failed");
    return NC_LIB_SUCCESS;
}

// The low-light passes and, in the Orsolan flow, the upscale of the alignment image.
uint32_t PlanNox(const StillRequest680& req, StillCtx680& ctx) {
    VorEzu2IpeFrameCfg& alignmentUpscale = req.stillConfig->noxAlgmUsCfg;
    std::memset(&alignmentUpscale, 0, sizeof alignmentUpscale);
    if (req.noxMLds == 0.0f) return NC_LIB_SUCCESS;
    PlanNoxPasses(req.noxMLds, ctx);
    if (ctx.tembraFlow != 0u) return NC_LIB_SUCCESS;
    return PlanAlignmentUpscale(req.noxMLds, req.in, ctx, alignmentUpscale);
}

uint32_t FillOutput(const StillRequest680& req, StillCtx680& ctx) { return FillExpTembra(ctx, *req.stillConfig); }

uint32_t CheckOutput(const StillRequest680& req, StillCtx680&) {
    const bool noxScaling = req.noxMLds != 0.0f && req.isMF && req.isHdr;
    if (Validate_ZurUdiStillCalcFrameOutput(req.isMF, req.isHdr, noxScaling, req.call.numPasses,
                                            &req.ipeParams->dispSize, req.stillConfig) == 0) {
        ZERUR_LOG_ERROR_IN_AT(kCalcFrame680, __LINE__, "Validate_ZurUdiStillCalcFrameOutput failed");
        return NC_LIB_GENERAL_ERROR;
    }
    return NC_LIB_SUCCESS;
}

constexpr PlanStep kPlanSteps[] = {RunInit, RunMfFlow, PlanNox, FillOutput, CheckOutput};

}  // namespace

uint32_t ZurUdiStillCalcFrame680(ZurUdiStillFlowMode flowMode, ZurUdiHdrFlowMode hdrMode,
                                 const ZurUdiSensorData* sensorData, const ZeRurIcaGrid_t* ldFullOutToIn,
                                 const ZeRurImageSize_t* ldFullOutSize, const VorEzu2IpeParams* ipeParams,
                                 const ZeRurImageSize_t* regOutSize, const ZeRurROI_t* zoomWindow, float fovcRatio,
                                 float maxSR, uint32_t overrideFlags, float noxMLds,
                                 VorEzu2StillMFFrameConfig* stillConfig) {
    (void)overrideFlags;  // not read by this generation
    StillRequest680 req = {};
    req.flowMode = flowMode;
    req.sensorData = sensorData;
    req.ldFullOutToIn = ldFullOutToIn;
    req.ldFullOutSize = ldFullOutSize;
    req.ipeParams = ipeParams;
    req.regOutSize = regOutSize;
    req.zoomWindow = zoomWindow;
    req.noxMLds = noxMLds;
    req.stillConfig = stillConfig;
    req.isMF = flowMode == ZURUDI_STILL_MFNR || flowMode == ZURUDI_STILL_MFSR || flowMode == ZURUDI_STILL_MMF;
    req.isHdr = hdrMode == ZURUDI_HDR_MULTI_EXPOSURE;
    req.call.maxSR = maxSR;
    req.call.fovcScale = 1.0f / (1.0f - fovcRatio);
    for (const RequestStep step : kRequestSteps) {
        const uint32_t status = step(req);
        if (status != NC_LIB_SUCCESS) return status;
    }

    ContextBlock block;
    if (block.get() == nullptr) {
        ZERUR_LOG_ERROR("Failed to allocate the still planning context");
        return NC_LIB_INVALID_INPUT;
    }
    StillCtx680& ctx = *block.get();
    static_cast<StillCall680&>(ctx) = req.call;
    for (const PlanStep step : kPlanSteps) {
        const uint32_t status = step(req, ctx);
        if (status != NC_LIB_SUCCESS) return status;
    }
    return NC_LIB_SUCCESS;
}
