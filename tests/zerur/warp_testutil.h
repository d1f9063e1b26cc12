#pragma once
// Shared fixtures of the ZeRur core and warp tests: warps and grids with their own arrays,
// regular grids, ICA grids, stream capture for dumps, the chip information kept across a test,
// and the reference cubic kernel.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "zerur/core/zerurtypes.h"

namespace warptest {

// Restores the process-wide chip information to what it was when the guard was made.
class ChipInfoGuard {
public:
    ChipInfoGuard() = default;
    ~ChipInfoGuard() {
        ZeRurChipInfo::s_zorvaVersion = m_version;
        ZeRurChipInfo::s_capabilities = m_capabilities;
    }
    ChipInfoGuard(const ChipInfoGuard&) = delete;
    ChipInfoGuard& operator=(const ChipInfoGuard&) = delete;

private:
    uint32_t m_version = ZeRurChipInfo::s_zorvaVersion;
    uint32_t m_capabilities = ZeRurChipInfo::s_capabilities;
};

// Grid shapes whose point count exceeds a grid array (3417 points); the last one's product
// wraps 32 bits.
struct OverShape {
    uint32_t rows;
    uint32_t columns;
};
constexpr OverShape kOverShapes[] = {{59, 59}, {1709, 2}, {2, 1709}, {65536, 65537}};

// Cubic convolution kernel with a = -0.5: the reference of the interpolation tests.
inline double Keys(double t) {
    const double a = std::fabs(t);
    if (a < 1.0) return 1.5 * a * a * a - 2.5 * a * a + 1.0;
    if (a < 2.0) return -0.5 * a * a * a + 2.5 * a * a - 4.0 * a + 2.0;
    return 0.0;
}

// A grid record over its own point and corner arrays; the points start at (0, 0).
struct OwnedGrid {
    std::vector<ZeRurWarpGridCoord_t> points;
    ZeRurWarpGridCoord_t corners[ZERUR_NUM_CORNERS] = {};
    ZeRurWarpGrid_t grid = {};

    OwnedGrid(uint32_t rows, uint32_t columns, uint32_t type, uint32_t width = VIRTUAL_DOMAIN_WIDTH,
              uint32_t height = VIRTUAL_DOMAIN_HEIGHT)
        : points(static_cast<size_t>(rows) * columns) {
        grid.enable = true;
        grid.transformDefinedOn = {width, height};
        grid.numRows = rows;
        grid.numColumns = columns;
        grid.grid = points.data();
        grid.extrapolateType = type;
        grid.gridExtrapolate = corners;
    }
    OwnedGrid(const OwnedGrid&) = delete;
    OwnedGrid& operator=(const OwnedGrid&) = delete;
};

// A warp record with arrays of the capacities every output record has.
struct OwnedWarp {
    ZeRurPerspTransformSingle_t matrices[ZERUR_MAX_MATRICES] = {};
    ZeRurWarpGridCoord_t points[ZERUR_MAX_GRID_POINTS] = {};
    ZeRurWarpGridCoord_t corners[ZERUR_NUM_CORNERS] = {};
    ZeRurWarp_t warp = {};

    OwnedWarp() {
        warp.matrices.perspMatrices = matrices;
        warp.grid.grid = points;
        warp.grid.gridExtrapolate = corners;
    }
    OwnedWarp(const OwnedWarp&) = delete;
    OwnedWarp& operator=(const OwnedWarp&) = delete;

    // One matrix on the given domain.
    void SetSingle(const float t[9], uint32_t width = VIRTUAL_DOMAIN_WIDTH, uint32_t height = VIRTUAL_DOMAIN_HEIGHT,
                   uint32_t confidence = 256u) {
        warp.matrices.enable = true;
        warp.matrices.transformDefinedOn = {width, height};
        warp.matrices.centerType = CENTERED;
        warp.matrices.confidence = confidence;
        warp.matrices.numRows = 1u;
        warp.matrices.numColumns = 1u;
        std::memcpy(matrices[0].T, t, sizeof(float) * 9u);
    }
};

inline void Identity(float t[9]) {
    const float id[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    std::memcpy(t, id, sizeof(id));
}

inline void Translation(float t[9], float dx, float dy) {
    Identity(t);
    t[2] = dx;
    t[5] = dy;
}

// Origin of the regular positions of a virtual grid.
inline void RegularOrigin(uint32_t columns, uint32_t type, float* x0, float* y0) {
    if (type == EXTRAPOLATION_TYPE_EXTRA_POINT_ALONG_PERIMETER) {
        *x0 = columns == ZERUR_GRID_51X67_COLUMNS ? -4224.0f : -4352.0f;
        *y0 = columns == ZERUR_GRID_51X67_COLUMNS ? -3200.0f : -3328.0f;
    } else {
        *x0 = -4096.0f;
        *y0 = -3072.0f;
    }
}

// Fills a virtual grid whose node (c, r) maps to f(regular position).
template <typename F>
void FillGrid(ZeRurWarpGrid_t& g, uint32_t rows, uint32_t columns, uint32_t type, F f) {
    float x0, y0;
    RegularOrigin(columns, type, &x0, &y0);
    g.enable = true;
    g.transformDefinedOn = {VIRTUAL_DOMAIN_WIDTH, VIRTUAL_DOMAIN_HEIGHT};
    g.numRows = rows;
    g.numColumns = columns;
    g.extrapolateType = type;
    const float sx = 2.0f * -x0 / static_cast<float>(columns - 1u);
    const float sy = 2.0f * -y0 / static_cast<float>(rows - 1u);
    for (uint32_t r = 0; r < rows; ++r) {
        for (uint32_t c = 0; c < columns; ++c) {
            const ZeRurWarpGridCoord_t p = {x0 + static_cast<float>(c) * sx, y0 + static_cast<float>(r) * sy};
            g.grid[r * columns + c] = f(p);
        }
    }
}

inline void IdentityGrid(ZeRurWarpGrid_t& g, uint32_t rows, uint32_t columns, uint32_t type) {
    FillGrid(g, rows, columns, type, [](ZeRurWarpGridCoord_t p) { return p; });
}

struct IcaGridDeleter {
    void operator()(ZeRurIcaGrid_t* p) const { std::free(p); }
};
using IcaGridPtr = std::unique_ptr<ZeRurIcaGrid_t, IcaGridDeleter>;

// A zero-filled ICA grid record (too large for the stack).
inline IcaGridPtr NewIcaGrid() {
    return IcaGridPtr(static_cast<ZeRurIcaGrid_t*>(std::calloc(1, sizeof(ZeRurIcaGrid_t))));
}

// An ICA grid record whose points sit at their regular positions.
inline IcaGridPtr NewIdentityIcaGrid(ZeRurIcaGridGeometry_t geometry) {
    IcaGridPtr ica = NewIcaGrid();
    ZeRurWarpGrid_t view = {};
    view.grid = ica->grid;
    uint32_t rows = 25u, columns = 33u, type = EXTRAPOLATION_TYPE_NONE;
    if (geometry == ZERUR_ICA_GRID_GEOMETRY_27X35) {
        rows = 27u;
        columns = 35u;
        type = EXTRAPOLATION_TYPE_EXTRA_POINT_ALONG_PERIMETER;
    } else if (geometry == ZERUR_ICA_GRID_GEOMETRY_51X67) {
        rows = 51u;
        columns = 67u;
        type = EXTRAPOLATION_TYPE_EXTRA_POINT_ALONG_PERIMETER;
    }
    IdentityGrid(view, rows, columns, type);
    ica->enable = 1u;
    ica->geometry = geometry;
    ica->transformDefinedOnWidth = VIRTUAL_DOMAIN_WIDTH;
    ica->transformDefinedOnHeight = VIRTUAL_DOMAIN_HEIGHT;
    return ica;
}

// Collects what a function writes to a stdio stream.
class StreamCapture {
public:
    StreamCapture() : m_file(open_memstream(&m_buffer, &m_size)) {}
    ~StreamCapture() {
        if (m_file != nullptr) std::fclose(m_file);
        std::free(m_buffer);
    }
    StreamCapture(const StreamCapture&) = delete;
    StreamCapture& operator=(const StreamCapture&) = delete;
    FILE* file() const { return m_file; }
    std::string Text() {
        std::fflush(m_file);
        return std::string(m_buffer, m_size);
    }

private:
    char* m_buffer = nullptr;
    size_t m_size = 0;
    FILE* m_file;
};

// What write(FILE*) writes to a stream.
template <typename F>
std::string CaptureText(F&& write) {
    StreamCapture capture;
    write(capture.file());
    return capture.Text();
}

}  // namespace warptest
