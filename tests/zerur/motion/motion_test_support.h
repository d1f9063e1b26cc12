#pragma once
// Small builders shared by the motion-path tests: warps with their own storage, identity grids,
// the chip generation set for one test.
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "tests/zerur/warp_testutil.h"
#include "zerur/core/zerurtypes.h"

namespace motiontest {

// Sets the chip generation for a test; the chip information is restored when the scope ends.
struct ChipScope {
    warptest::ChipInfoGuard restore;  // made first: keeps the information as it was before Set
    explicit ChipScope(uint32_t hw) { ZeRurChipInfo::Set(hw, 0); }
};

constexpr ZeRurPerspTransformSingle_t kIdentity = {{1, 0, 0, 0, 1, 0, 0, 0, 1}};

inline ZeRurPerspTransformSingle_t Translation(float tx, float ty) {
    return {{1, 0, tx, 0, 1, ty, 0, 0, 1}};
}

inline ZeRurPerspTransformSingle_t Rotation(float degrees, float scale = 1.0f) {
    const float r = degrees * 3.14159265358979f / 180.0f;
    const float c = std::cos(r) * scale;
    const float s = std::sin(r) * scale;
    return {{c, -s, 0, s, c, 0, 0, 0, 1}};
}

// Maps (x, y) through a matrix.
inline ZeRurWarpGridCoord_t Apply(const ZeRurPerspTransformSingle_t& m, float x, float y) {
    const float w = m.T[6] * x + m.T[7] * y + m.T[8];
    return {(m.T[0] * x + m.T[1] * y + m.T[2]) / w, (m.T[3] * x + m.T[4] * y + m.T[5]) / w};
}

// A warp owning its matrix, grid and corner storage.
struct OwnedWarp {
    ZeRurWarp_t warp{};
    ZeRurPerspTransformSingle_t matrices[9]{};
    std::vector<ZeRurWarpGridCoord_t> points = std::vector<ZeRurWarpGridCoord_t>(3417);
    ZeRurWarpGridCoord_t corners[4]{};

    OwnedWarp() {
        warp.matrices.perspMatrices = matrices;
        warp.grid.grid = points.data();
        warp.grid.gridExtrapolate = corners;
        warp.direction = OUT_2_IN;
    }
    OwnedWarp(const OwnedWarp&) = delete;
    OwnedWarp& operator=(const OwnedWarp&) = delete;

    // One matrix on the given domain (virtual by default).
    void SetMatrix(const ZeRurPerspTransformSingle_t& m, uint32_t width = VIRTUAL_DOMAIN_WIDTH,
                   uint32_t height = VIRTUAL_DOMAIN_HEIGHT, uint32_t confidence = 256u,
                   uint32_t centerType = CENTERED) {
        warp.matrices.enable = true;
        warp.matrices.transformDefinedOn = {width, height};
        warp.matrices.centerType = centerType;
        warp.matrices.confidence = confidence;
        warp.matrices.numRows = 1u;
        warp.matrices.numColumns = 1u;
        matrices[0] = m;
    }

    // A virtual grid whose nodes lie at their regular positions, mapped through m.
    void SetGrid(uint32_t rows, uint32_t columns, uint32_t extrapolateType,
                 const ZeRurPerspTransformSingle_t& m = kIdentity) {
        warp.grid.enable = true;
        warp.grid.transformDefinedOn = {VIRTUAL_DOMAIN_WIDTH, VIRTUAL_DOMAIN_HEIGHT};
        warp.grid.numRows = rows;
        warp.grid.numColumns = columns;
        warp.grid.extrapolateType = extrapolateType;
        float x0 = -4096.0f;
        float y0 = -3072.0f;
        if (extrapolateType == EXTRAPOLATION_TYPE_EXTRA_POINT_ALONG_PERIMETER) {
            x0 = (columns == 67u) ? -4224.0f : -4352.0f;
            y0 = (columns == 67u) ? -3200.0f : -3328.0f;
        }
        for (uint32_t r = 0; r < rows; ++r) {
            for (uint32_t c = 0; c < columns; ++c) {
                const float x = x0 + static_cast<float>(c) * (2.0f * -x0) / static_cast<float>(columns - 1u);
                const float y = y0 + static_cast<float>(r) * (2.0f * -y0) / static_cast<float>(rows - 1u);
                points[r * columns + c] = Apply(m, x, y);
            }
        }
        if (extrapolateType == EXTRAPOLATION_TYPE_FOUR_CORNERS) {
            const float dx = 8192.0f / static_cast<float>(columns - 1u);
            const float dy = 6144.0f / static_cast<float>(rows - 1u);
            corners[0] = Apply(m, -4096.0f - dx, -3072.0f - dy);
            corners[1] = Apply(m, 4096.0f + dx, -3072.0f - dy);
            corners[2] = Apply(m, -4096.0f - dx, 3072.0f + dy);
            corners[3] = Apply(m, 4096.0f + dx, 3072.0f + dy);
        }
    }
};

inline void ExpectMatrixNear(const float* actual, const ZeRurPerspTransformSingle_t& expected, float tolerance,
                             const char* what = "") {
    for (int i = 0; i < 9; ++i) {
        EXPECT_NEAR(actual[i], expected.T[i], tolerance) << what << " element " << i;
    }
}

}  // namespace motiontest
