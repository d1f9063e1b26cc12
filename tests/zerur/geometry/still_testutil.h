#pragma once
// Shared pieces of the still-planner tests: a reader for the section-and-key text of the dumps,
// and region and size walkers over the plans.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <sstream>
#include <string>

#include "tests/zerur/warp_testutil.h"
#include "zerur/geometry/zurudirecords.h"
#include "zerur/geometry/zurudistillrecords.h"

namespace stilltest {

// "[section]" lines and "key = value" lines; "#####" lines are counted apart.
class DumpText {
public:
    explicit DumpText(const std::string& text) {
        std::istringstream in(text);
        std::string line;
        std::string section;
        while (std::getline(in, line)) {
            if (line.compare(0, 5, "#####") == 0) {
                ++m_comments;
            } else if (line.size() > 2 && line.front() == '[' && line.back() == ']') {
                section = line.substr(1, line.size() - 2);
                m_order.push_back(section);
            } else {
                const size_t eq = line.find(" = ");
                ADD_FAILURE_IF(eq == std::string::npos, line);
                if (eq == std::string::npos) continue;
                m_values[section][line.substr(0, eq)] = line.substr(eq + 3);
            }
        }
    }
    bool HasSection(const std::string& s) const { return m_values.count(s) != 0u || Contains(m_order, s); }
    bool Has(const std::string& s, const std::string& k) const {
        const auto it = m_values.find(s);
        return it != m_values.end() && it->second.count(k) != 0u;
    }
    std::string Text(const std::string& s, const std::string& k) const {
        if (!Has(s, k)) {
            ADD_FAILURE() << "missing " << s << "/" << k;
            return "0";
        }
        return m_values.at(s).at(k);
    }
    uint32_t U(const std::string& s, const std::string& k) const { return uint32_t(std::stoul(Text(s, k))); }
    float F(const std::string& s, const std::string& k) const { return std::stof(Text(s, k)); }
    ZeRurImageSize_t Size(const std::string& s, const std::string& p) const {
        return {U(s, p + "widthPixels"), U(s, p + "heightLines")};
    }
    ZeRurRoi1x1 Region(const std::string& s, const std::string& p) const {
        return {{F(s, p + "offset_x"), F(s, p + "offset_y")}, {F(s, p + "size_x"), F(s, p + "size_y")}};
    }
    ZurUdiIcaMapping Mapping(const std::string& s) const {
        return {Region(s, "inputImageRoi_"), Size(s, "inputImageSize_"), Size(s, "inputValidSize_"),
                Region(s, "outputImageRoi_"), Size(s, "outputImageSize_")};
    }
    ZurUdiCropAndScale CropAndScale(const std::string& s, const std::string& p) const {
        return {Region(s, p + "inputImageRoi_"), Size(s, p + "inputImageSize_"), Region(s, p + "outputImageRoi_"),
                Size(s, p + "outputImageSize_")};
    }
    // The striping record of a section; dsx only when written.
    ZurUdiIpeStripingConfig Striping(const std::string& s) const {
        ZurUdiIpeStripingConfig c = {};
        const std::string p = "ipeStripingInputs_";
        c.mainInputSize = Size(s, p + "mainInputSize_");
        c.tfCropWindow = Region(s, p + "tfCropWindow_");
        c.videoOutFOV = Region(s, p + "videoOutFOV_");
        c.displayOutFOV = Region(s, p + "displayOutFOV_");
        c.videoOutCropWindow = Region(s, p + "videoOutCropWindow_");
        c.displayOutCropWindow = Region(s, p + "displayOutCropWindow_");
        if (Has(s, p + "dsx_inputImageSize_widthPixels")) c.dsx = CropAndScale(s, p + "dsx_");
        return c;
    }
    // The passes of an ICA stage from their sections "<prefix>Ica<n>_<pass>".
    ZurUdiIcaPassMapping Passes(const std::string& prefix, const std::string& n) const {
        static const char* const kNames[4] = {"Full", "DC4", "DC16", "DC64"};
        ZurUdiIcaPassMapping m = {};
        for (uint32_t k = 0; k < 4u; ++k) {
            const std::string s = prefix + "Ica" + n + "_" + kNames[k];
            if (!HasSection(s)) break;
            m.passMapping[k] = Mapping(s);
            m.numPasses = k + 1u;
        }
        return m;
    }
    int Comments() const { return m_comments; }
    const std::vector<std::string>& Sections() const { return m_order; }

private:
    static bool Contains(const std::vector<std::string>& v, const std::string& s) {
        for (const std::string& x : v) {
            if (x == s) return true;
        }
        return false;
    }
    static void ADD_FAILURE_IF(bool fail, const std::string& line) {
        if (fail) ADD_FAILURE() << "not a dump line: " << line;
    }
    std::map<std::string, std::map<std::string, std::string>> m_values;
    std::vector<std::string> m_order;
    int m_comments = 0;
};

template <typename F>
std::string Capture(F&& write) {
    return warptest::CaptureText(std::forward<F>(write));
}

// The printed form of a float (%f) read back.
inline float Printed(float v) { return std::stof(std::to_string(v)); }

inline void ExpectRegion(const ZeRurRoi1x1& e, const ZeRurRoi1x1& a, float tol, const char* what = "") {
    EXPECT_NEAR(e.offset.x, a.offset.x, tol) << what;
    EXPECT_NEAR(e.offset.y, a.offset.y, tol) << what;
    EXPECT_NEAR(e.size.x, a.size.x, tol) << what;
    EXPECT_NEAR(e.size.y, a.size.y, tol) << what;
}

inline void ExpectSize(uint32_t w, uint32_t h, const ZeRurImageSize_t& s, const char* what = "") {
    EXPECT_EQ(w, s.widthPixels) << what;
    EXPECT_EQ(h, s.heightLines) << what;
}

inline bool IsZero(const void* p, size_t n) {
    const unsigned char* b = static_cast<const unsigned char*>(p);
    for (size_t i = 0; i < n; ++i) {
        if (b[i] != 0u) return false;
    }
    return true;
}

// ceil to an even number, as the pyramids round.
inline uint32_t CeilEven(double v) { return 2u * uint32_t(std::ceil(v / 2.0 - 1e-9)); }

inline void ExpectPyramidStep(const ZeRurImageSize_t& prev, const ZeRurImageSize_t& next, const char* what) {
    EXPECT_EQ(CeilEven(prev.widthPixels / 4.0), next.widthPixels) << what;
    EXPECT_EQ(CeilEven(prev.heightLines / 4.0), next.heightLines) << what;
}

// Valid sizes never exceed the buffers that hold them.
inline void ExpectValidWithinImage(const ZurUdiIcaPassMapping& pm, const char* what) {
    for (uint32_t k = 0; k < pm.numPasses && k < 4u; ++k) {
        EXPECT_LE(pm.passMapping[k].inputValidSize.widthPixels, pm.passMapping[k].inputImageSize.widthPixels) << what << k;
        EXPECT_LE(pm.passMapping[k].inputValidSize.heightLines, pm.passMapping[k].inputImageSize.heightLines) << what << k;
    }
}

// A pass window may pass the unit square only by the padding of the buffer it describes: the
// reduced buffers are rounded up to even sides while their windows are measured against the exact
// reduced field of view (DC64 of a 4000 x 3000 image: 64 / 62.5 = 1.024), and a cropped BPS output
// is aligned outward around its field of view. The record check of a present mapping leaves its
// regions unchecked. On each side the excess stays below 3 pixels of the buffer.
inline void ExpectPassWindowsWithinPadding(const ZurUdiIcaPassMapping& pm, const char* what) {
    for (uint32_t k = 0; k < pm.numPasses && k < 4u; ++k) {
        const ZurUdiIcaMapping& m = pm.passMapping[k];
        const struct {
            const ZeRurRoi1x1* roi;
            ZeRurImageSize_t image;
        } sides[2] = {{&m.inputImageRoi, m.inputImageSize}, {&m.outputImageRoi, m.outputImageSize}};
        for (const auto& side : sides) {
            const float offset[2] = {side.roi->offset.x, side.roi->offset.y};
            const float size[2] = {side.roi->size.x, side.roi->size.y};
            const float buffer[2] = {float(side.image.widthPixels), float(side.image.heightLines)};
            for (int a = 0; a < 2; ++a) {
                ASSERT_GT(size[a], 0.0f) << what << k << " axis " << a;
                const float before = std::fmax(-offset[a], 0.0f) / size[a] * buffer[a];
                const float after = std::fmax(offset[a] + size[a] - 1.0f, 0.0f) / size[a] * buffer[a];
                EXPECT_LT(before, 3.0f) << what << k << " axis " << a;
                EXPECT_LT(after, 3.0f) << what << k << " axis " << a;
            }
        }
    }
}

// The rule of the reduced ICA passes of both first-generation planners: the buffer of pass k is
// the exact reduced field of view (extent / 4^k) rounded up to even sides, and its windows are that
// whole buffer measured against the exact reduced field of view, so they pass the unit square by
// the rounding (DC64 of 4000 x 3000: 64 / 62.5 = 1.024).
inline void ExpectReducedWindowsAreTheEvenBufferOverTheExactField(const ZurUdiIcaPassMapping& pm,
                                                                  const ZeRurImageSize_t& extent,
                                                                  const char* what) {
    ASSERT_EQ(4u, pm.numPasses) << what;
    double factor = 1.0;
    for (uint32_t k = 1; k < 4u; ++k) {
        factor *= 4.0;
        const ZurUdiIcaMapping& m = pm.passMapping[k];
        const double exact[2] = {extent.widthPixels / factor, extent.heightLines / factor};
        const struct {
            const ZeRurRoi1x1* roi;
            ZeRurImageSize_t image;
        } sides[2] = {{&m.inputImageRoi, m.inputImageSize}, {&m.outputImageRoi, m.outputImageSize}};
        for (const auto& side : sides) {
            EXPECT_EQ(CeilEven(exact[0]), side.image.widthPixels) << what << " pass " << k;
            EXPECT_EQ(CeilEven(exact[1]), side.image.heightLines) << what << " pass " << k;
            EXPECT_NEAR(0.0f, side.roi->offset.x, 1e-6f) << what << " pass " << k;
            EXPECT_NEAR(0.0f, side.roi->offset.y, 1e-6f) << what << " pass " << k;
            EXPECT_NEAR(side.image.widthPixels / exact[0], side.roi->size.x, 1e-5) << what << " pass " << k;
            EXPECT_NEAR(side.image.heightLines / exact[1], side.roi->size.y, 1e-5) << what << " pass " << k;
        }
    }
}

inline void ExpectUnitRegion(const ZeRurRoi1x1& r, const char* what) {
    constexpr float kTol = 1e-5f;
    EXPECT_GE(r.offset.x, -kTol) << what;
    EXPECT_GE(r.offset.y, -kTol) << what;
    EXPECT_GE(r.size.x, 0.0f) << what;
    EXPECT_GE(r.size.y, 0.0f) << what;
    EXPECT_LE(r.offset.x + r.size.x, 1.0f + kTol) << what;
    EXPECT_LE(r.offset.y + r.size.y, 1.0f + kTol) << what;
}

inline void ExpectStripingUnit(const ZurUdiIpeStripingConfig& s, const char* what) {
    ExpectUnitRegion(s.tfCropWindow, what);
    ExpectUnitRegion(s.videoOutFOV, what);
    ExpectUnitRegion(s.videoOutCropWindow, what);
    ExpectUnitRegion(s.displayOutFOV, what);
    ExpectUnitRegion(s.displayOutCropWindow, what);
}

// A pixel region of an ICA pass covers its image, or passes it by less than 3 pixels on each side
// (the even rounding of reduced buffers and the sub-pixel shift of a window placed on whole
// pixels). A region covers its image where the pass writes only a crop of the field of view: the
// Full pass of a cropped stage has the whole field of view around its buffer as output region.
inline void ExpectCoveringOrWithinPadding(const ZeRurROI_t& r, const char* what) {
    constexpr float kTol = 0.01f;
    const float offset[2] = {r.offset.x, r.offset.y};
    const float size[2] = {r.size.x, r.size.y};
    const float image[2] = {float(r.imageSize.widthPixels), float(r.imageSize.heightLines)};
    for (int a = 0; a < 2; ++a) {
        const bool covering = offset[a] <= kTol && offset[a] + size[a] >= image[a] - kTol;
        if (covering) continue;
        EXPECT_LT(-offset[a], 3.0f) << what << " axis " << a << ": offset " << offset[a] << " in " << image[a];
        EXPECT_LT(offset[a] + size[a] - image[a], 3.0f)
            << what << " axis " << a << ": offset " << offset[a] << " size " << size[a] << " in " << image[a];
    }
}

inline void ExpectPassRegionsCoveringOrWithinPadding(const VorEzu2IcaPassMapping& pm, const char* what) {
    for (uint32_t k = 0; k < pm.numPasses && k < 4u; ++k) {
        ExpectCoveringOrWithinPadding(pm.passMapping[k].inputImageRoi, what);
        ExpectCoveringOrWithinPadding(pm.passMapping[k].outputImageRoi, what);
    }
}

// The full pass of a final stage that crops the image writes the sensor seen from the zoom window:
// its output region starts at minus the window's offset and is the sensor's size, and its image is
// the PPS crop around the window, on multiples of 8 pixels. Where the window meets the sensor's
// far edge, that crop ends up to 8 pixels past it: the region then covers the window and ends at
// the sensor edge, and the buffer's last rows or columns have no sensor pixels to hold.
inline void ExpectSensorSeenFromTheWindow(const ZeRurROI_t& out, const ZeRurROI_t& zoom, const char* what) {
    const float offset[2] = {out.offset.x, out.offset.y};
    const float size[2] = {out.size.x, out.size.y};
    const float image[2] = {float(out.imageSize.widthPixels), float(out.imageSize.heightLines)};
    const float window[2] = {zoom.size.x, zoom.size.y};
    const float zoomOffset[2] = {zoom.offset.x, zoom.offset.y};
    const float sensor[2] = {float(zoom.imageSize.widthPixels), float(zoom.imageSize.heightLines)};
    for (int a = 0; a < 2; ++a) {
        SCOPED_TRACE(testing::Message() << what << " axis " << a);
        EXPECT_NEAR(-zoomOffset[a], offset[a], 0.01f);
        EXPECT_NEAR(sensor[a], size[a], 0.01f);
        EXPECT_GE(offset[a] + size[a], window[a] - 0.01f);
        EXPECT_GE(image[a], window[a]);
        EXPECT_LT(image[a] - window[a], 8.0f + 8.0f);
        EXPECT_LT(image[a] - (offset[a] + size[a]), 8.0f);
    }
}

}  // namespace stilltest
