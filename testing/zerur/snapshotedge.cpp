/*
 * Measures how far the crops of a planned snapshot stage reach outside the sensor image, and
 * repeats that over many generated zoom windows. A seeded generator draws a request, one of two
 * planners turns it into a config, and the plan's final stage goes through the same measurement as
 * the single-stage check. The planners set the global chip info for each request, so the survey
 * saves it first and puts it back at the end, with the log sink off meanwhile.
 */
#include "testing/zerur/snapshotedge.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

#include "platform/vexolog.h"
#include "zerur/core/zerurtypes.h"
#include "zerur/geometry/zurudistill2.h"

namespace zubtest {
namespace {

struct Span {
    float start, end;
};

// A crop as fractions of the main input, in main-input pixels of one axis.
Span CropSpan(float offset, float size, float image) { return {offset * image, (offset + size) * image}; }

// Positive when the crop sticks out at either end, by the larger overhang; negative when it lies
// inside, by the smaller clearance. For an image from 0 to 4000, a crop from -2 to 3990 gives
// max(2, -10) = 2.
float Past(const Span& crop, const Span& image) { return std::fmax(image.start - crop.start, crop.end - image.end); }

}  // namespace

SnapshotCropReach MeasureSnapshotCrops(const VorEzu2IpeFrameCfg& stage) {
    SnapshotCropReach reach;
    // Without a second ICA1 pass there is no region to measure against: known stays false, and
    // callers must test it before they use the distances.
    if (stage.ica1Mapping.numPasses < 2u) return reach;
    const ZeRurROI_t& dc4 = stage.ica1Mapping.passMapping[1].outputImageRoi;
    const VorEzu2IpeStripingConfig& st = stage.ipeStripingInputs;
    const float main[2] = {static_cast<float>(st.mainInputSize.widthPixels),
                           static_cast<float>(st.mainInputSize.heightLines)};
    // The sensor image seen from the main input: the DC4 output region, four times over.
    const Span image[2] = {{4.0f * dc4.offset.x, 4.0f * (dc4.offset.x + dc4.size.x)},
                           {4.0f * dc4.offset.y, 4.0f * (dc4.offset.y + dc4.size.y)}};
    // The roi members are references into the stage, so the table is good only while the stage
    // lives. Each row carries the size its fractions refer to, which for DSX is its own input
    // size.
    const struct {
        const ZeRurRoi1x1& roi;
        float w, h;
    } crops[] = {
        {st.tfCropWindow, main[0], main[1]},
        {st.videoOutCropWindow, main[0], main[1]},
        {st.displayOutCropWindow, main[0], main[1]},
        {st.applicationOutCropWindow, main[0], main[1]},
        {st.dsx.inputImageRoi, static_cast<float>(st.dsx.inputImageSize.widthPixels),
         static_cast<float>(st.dsx.inputImageSize.heightLines)},
    };
    reach.known = true;
    reach.cropPast = -main[0];
    for (const auto& c : crops) {
        // A crop or image of zero size takes no part. Measured anyway, an unset crop would be the
        // span 0 to 0 and would count as 5 px past an image that starts at 5.
        if (c.roi.size.x == 0.0f || c.roi.size.y == 0.0f || c.w == 0.0f || c.h == 0.0f) continue;
        reach.cropPast = std::fmax(reach.cropPast, Past(CropSpan(c.roi.offset.x, c.roi.size.x, c.w), image[0]));
        reach.cropPast = std::fmax(reach.cropPast, Past(CropSpan(c.roi.offset.y, c.roi.size.y, c.h), image[1]));
    }
    // Only the right and bottom edges count here: a main input 4000 wide over an image that ends
    // at 3999.5 gives 0.5 on that axis.
    reach.windowPast = std::fmax(main[0] - image[0].end, main[1] - image[1].end);
    return reach;
}

void CheckSnapshotCrops(ProbeReport& report, const std::string& what, const VorEzu2IpeFrameCfg& stage) {
    const SnapshotCropReach reach = MeasureSnapshotCrops(stage);
    // Written so that a NaN reach is a finding too.
    if (reach.known && !(reach.cropPast <= kSnapshotCropTolerance))
        report.Finding(what + ": a crop reaches " + ProbeText(reach.cropPast) + " px past the sensor image");
}

// ---------------------------------------------------------------------------------------------
// The survey
// ---------------------------------------------------------------------------------------------
namespace {

// A linear congruential generator on wrapping 32-bit arithmetic. The low bits of such a generator
// repeat after short periods, so Next drops the lowest eight and returns 24 bits.
class Lcg {
public:
    explicit Lcg(uint32_t seed) : m_state(seed * 2654435761u + 1u) {}
    uint32_t Next() {
        m_state = m_state * 1664525u + 1013904223u;
        return m_state >> 8;
    }
    // 24 bits fit a float exactly, so the largest result is (2^24 - 1) / 2^24 and 1 is never
    // reached.
    float Unit() { return static_cast<float>(Next()) / static_cast<float>(1u << 24); }
    float Range(float lo, float hi) { return lo + (hi - lo) * Unit(); }
    uint32_t Below(uint32_t n) { return Next() % n; }

private:
    uint32_t m_state;
};

struct Sensor {
    uint32_t w, h;
};
// Not all of these are exactly 4:3: 9248 x 6944 and 4624 x 3472 have a ratio near 1.3318, which is
// why window heights follow each sensor's own ratio.
constexpr Sensor kSensors[] = {{4000u, 3000u}, {9248u, 6944u}, {4624u, 3472u}, {8000u, 6000u},
                               {12000u, 9000u}, {4080u, 3060u}, {6528u, 4896u}, {1920u, 1440u}};
constexpr float kMaxSr[] = {1.41776848f, 1.6289f, 1.5f, 2.0f, 1.3f, 1.84162f};

struct Request {
    Sensor sensor;
    ZeRurFloat2_t offset, size;
    float fovc, maxSR;
};

// A size near the window's: as it comes, whole, or a hair off a sixteenth.
float SizeForm(Lcg& g, float size) {
    switch (g.Below(3u)) {
        case 0: return size;
        case 1: return std::round(size);
        default: return std::round(size * 16.0f) / 16.0f + g.Range(-0.002f, 0.002f);
    }
}

// How far a window stands off an edge: exactly on it, a hair off it, or up to a pixel and a half.
float EdgeGap(Lcg& g) {
    switch (g.Below(4u)) {
        case 0: return 0.0f;
        case 1: return g.Range(0.0f, 0.01f);
        case 2: return std::round(g.Range(0.0f, 24.0f)) / 16.0f + g.Range(-0.002f, 0.002f);
        default: return g.Range(0.0f, 1.5f);
    }
}

float AxisOffset(Lcg& g, SnapshotWindows windows, float image, float size) {
    // Negative when rounding has made the window larger than the sensor; Generate then lifts the
    // offset back to 0.
    const float room = image - size;
    if (windows == SnapshotWindows::Random) return g.Range(0.0f, room);
    switch (g.Below(4u)) {
        case 0:
        case 1: return room - EdgeGap(g);  // the far edge, which the shift meets
        case 2: return EdgeGap(g);
        default: return g.Range(0.0f, room);
    }
}

// The order of the draws is part of the result: a draw added, removed or moved changes the
// requests that a given seed yields from there on.
Request Generate(Lcg& g, SnapshotWindows windows) {
    Request r;
    r.sensor = kSensors[g.Below(sizeof kSensors / sizeof kSensors[0])];
    const float sw = static_cast<float>(r.sensor.w), sh = static_cast<float>(r.sensor.h);
    r.maxSR = g.Below(2u) == 0u ? kMaxSr[g.Below(sizeof kMaxSr / sizeof kMaxSr[0])] : g.Range(1.05f, 2.0f);
    const float zoom = g.Range(1.0f, 2.6f);
    r.size.x = SizeForm(g, sw / zoom);
    r.size.y = SizeForm(g, r.size.x * sh / sw);
    // The planners take a window whose aspect ratio differs from the sensor's by at most 0.00101.
    if (std::fabs(r.size.x / r.size.y - sw / sh) > 0.001f) r.size.y = r.size.x * sh / sw;
    r.offset.x = std::fmax(AxisOffset(g, windows, sw, r.size.x), 0.0f);
    r.offset.y = std::fmax(AxisOffset(g, windows, sh, r.size.y), 0.0f);
    r.fovc = g.Below(3u) == 0u ? g.Range(0.0f, 0.05f) : 0.0f;
    return r;
}

std::string Describe(const Request& r) {
    char text[200];
    // Nine significant digits identify a float exactly, so a listed request can be planned again
    // from its text.
    std::snprintf(text, sizeof text, "sensor %ux%u zoom window (%.9g, %.9g) size %.9g x %.9g fovc %.9g maxSR %.9g",
                  r.sensor.w, r.sensor.h, static_cast<double>(r.offset.x), static_cast<double>(r.offset.y),
                  static_cast<double>(r.size.x), static_cast<double>(r.size.y), static_cast<double>(r.fovc),
                  static_cast<double>(r.maxSR));
    return text;
}

ZeRurImageSize_t RegistrationOutput(const Sensor& s) {
    // Halving before rounding and doubling after keeps the height even: 9248 x 6944 gives 750.87 /
    // 2 = 375.43, rounded to 375, so 750.
    const uint32_t h = static_cast<uint32_t>(std::lround(1000.0 * s.h / s.w / 2.0)) * 2u;
    return {1000u, h};
}

// The final stage of the plan, or null when the plan is refused.
const VorEzu2IpeFrameCfg* Plan780(const Request& r, VorEzu2StillFrameConfig& cfg) {
    ZeRurChipInfo::Set(0x70800u, 0u);
    VorEzu2StillFrameIn in;
    std::memset(&in, 0, sizeof in);
    in.flowMode = ZURUDI_STILL_SNAPSHOT;
    in.hdrMode = ZURUDI_HDR_MULTI_EXPOSURE;
    in.zoomWindow = {{r.sensor.w, r.sensor.h}, r.offset, r.size};
    in.ipeParams = {{r.sensor.w, r.sensor.h}, {1920u, 1440u}, {0u, 0u}};
    in.regOutSize = RegistrationOutput(r.sensor);
    in.fovcRatio = r.fovc;
    in.maxSR = r.maxSR;
    // Status 0 is success. The pointer leads into the caller's cfg, so the next plan made into the
    // same cfg overwrites what it shows.
    return VorEzu2StillCalcFrame(&in, &cfg) == 0u ? &cfg.mfFinal : nullptr;
}

// The chip without the second flow plans no super-resolution for an MFHDR capture: maxSR 1.
const VorEzu2IpeFrameCfg* Plan680(const Request& r, uint32_t chip, VorEzu2StillMFFrameConfig& cfg) {
    ZeRurChipInfo::Set(chip, 0u);
    const float maxSR = chip == 0x50800u ? 1.0f : r.maxSR;
    const ZurUdiSensorData sensor = {{r.sensor.w, r.sensor.h}};
    const ZeRurImageSize_t ld = {r.sensor.w, r.sensor.h};
    const VorEzu2IpeParams ipe = {{r.sensor.w, r.sensor.h}, {1920u, 1440u}, {0u, 0u}};
    const ZeRurImageSize_t reg = RegistrationOutput(r.sensor);
    const ZeRurROI_t zoom = {{r.sensor.w, r.sensor.h}, r.offset, r.size};
    const uint32_t status = ZurUdiStillCalcFrame680(ZURUDI_STILL_SNAPSHOT, ZURUDI_HDR_MULTI_EXPOSURE, &sensor, nullptr,
                                                    &ld, &ipe, &reg, &zoom, r.fovc, maxSR, 0u, 0.0f, &cfg);
    return status == 0u ? &cfg.mfFinal : nullptr;
}

std::string ChipText(SnapshotPlanner planner, uint32_t chip) {
    if (planner != SnapshotPlanner::Still680) return "";
    return chip == 0x60800u ? " chip 0x60800" : " chip 0x50800";
}

// Without a sink while it lives: the refused plans' log lines are not even formatted.
class QuietLog {
public:
    QuietLog() : m_previous(Vexo::Log::SetSink(nullptr, nullptr, &m_context)) {}
    ~QuietLog() { Vexo::Log::SetSink(m_previous, m_context); }
    QuietLog(const QuietLog&) = delete;
    QuietLog& operator=(const QuietLog&) = delete;

private:
    // Must stay declared before m_previous: members are initialised in declaration order, and
    // SetSink fills m_context through its address while m_previous is being initialised. The other
    // way round, the nullptr here would wipe the saved context.
    void* m_context = nullptr;
    Vexo::Log::Sink m_previous;
};

}  // namespace

SnapshotSurvey SurveySnapshotCrops(SnapshotPlanner planner, SnapshotWindows windows, uint32_t count, uint32_t seed) {
    const uint32_t savedVersion = ZeRurChipInfo::s_zorvaVersion;
    const uint32_t savedCapabilities = ZeRurChipInfo::s_capabilities;
    const QuietLog quiet;
    SnapshotSurvey survey;
    Lcg g(seed);
    std::unique_ptr<VorEzu2StillFrameConfig> cfg780(new VorEzu2StillFrameConfig());
    std::unique_ptr<VorEzu2StillMFFrameConfig> cfg680(new VorEzu2StillMFFrameConfig());
    for (uint32_t k = 0; k < count; ++k) {
        // The planner plays no part in the draw, so one seed puts the same requests to both.
        const Request r = Generate(g, windows);
        // Generation 680 on both chips of its snapshot: with and without the second flow.
        const uint32_t chip = k % 2u == 0u ? 0x60800u : 0x50800u;
        const VorEzu2IpeFrameCfg* final =
            planner == SnapshotPlanner::Still780 ? Plan780(r, *cfg780) : Plan680(r, chip, *cfg680);
        ++survey.plans;
        if (final == nullptr) {
            // The list stops at 64, so the number refused is plans - accepted, not the size of the
            // list.
            if (survey.refused.size() < 64u) survey.refused.push_back(Describe(r) + ChipText(planner, chip));
            continue;
        }
        ++survey.accepted;
        const SnapshotCropReach reach = MeasureSnapshotCrops(*final);
        // Such a plan stays in accepted but enters neither of the two counts below.
        if (!reach.known) continue;
        if (!(reach.cropPast <= kSnapshotCropTolerance)) {
            ++survey.cropsPast;
            survey.worstPast = std::fmax(survey.worstPast, reach.cropPast);
            if (survey.examples.size() < 8u)
                survey.examples.push_back(Describe(r) + ChipText(planner, chip) + ": " + ProbeText(reach.cropPast) +
                                          " px past");
        } else if (reach.windowPast > kSnapshotCropTolerance) {
            ++survey.windowsPastOnly;
        }
    }
    ZeRurChipInfo::s_zorvaVersion = savedVersion;
    ZeRurChipInfo::s_capabilities = savedCapabilities;
    return survey;
}

}  // namespace zubtest
