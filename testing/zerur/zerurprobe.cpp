/*
 * Turns a string of bytes into calls on ZeRur's warp, grid, motion, packing and fit functions. The
 * first byte sets the chip version; after that an operation byte picks a Run function, which
 * builds its records from the bytes that follow and in most cases reads a variant byte to choose
 * the call. The functions share one input cursor, so the order and width of the reads are the
 * input format, and a changed read shifts the meaning of the bytes after it in stored inputs.
 * Results are dropped: the probe is about the calls themselves. The seed builder writes bytes in
 * the order the readers consume them and has to change along with them.
 */
#include "testing/zerur/zerurprobe.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <limits>
#include <memory>

#include "platform/vexolog.h"
#include "testing/zerur/probekit.h"
#include "zerur/core/internal/zerursampling.h"
#include "zerur/core/internal/zerurwarpinternal.h"
#include "zerur/core/zerurfit.h"
#include "zerur/core/zerurica.h"
#include "zerur/core/zerurtypes.h"
#include "zerur/motion/zerurdomainchange.h"
#include "zerur/motion/zerurgmo.h"
#include "zerur/motion/zerurhfr.h"
#include "zerur/motion/zerurlrme.h"
#include "zerur/motion/zerurmctf.h"
#include "zerur/motion/zerurmotionind.h"
#include "zerur/motion/zerurvalidity.h"
#include "zerur/motion/zerurzir.h"
#include "zerur/warp/zerurwarp.h"

namespace zubtest {
namespace {

// The input as a stream of values (reads past its end give 0), with floats.
class Input : public ProbeInput {
public:
    using ProbeInput::ProbeInput;
    // The raw bit pattern becomes the float, so infinities, NaNs and denormals can all come out.
    // Copying the bytes avoids the undefined behaviour of reading an integer through a float
    // pointer.
    float F32() {
        const uint32_t bits = U32();
        float f;
        std::memcpy(&f, &bits, sizeof f);
        return f;
    }
    // A value from a small table of interesting floats, or a raw one.
    float Value() {
        static constexpr float kValues[] = {0.0f,
                                            1.0f,
                                            -1.0f,
                                            0.5f,
                                            1e-6f,
                                            1e30f,
                                            -1e30f,
                                            4096.0f,
                                            -3072.0f,
                                            std::numeric_limits<float>::infinity(),
                                            std::numeric_limits<float>::quiet_NaN()};
        // Bytes 0 to 10 pick from the table; a larger byte is followed by a raw float. A value
        // therefore takes one byte or five, and past the end of the input it is 0.0.
        const uint8_t pick = U8();
        return pick < sizeof kValues / sizeof kValues[0] ? kValues[pick] : F32();
    }
};

// The trailing parentheses zero the elements. A separate heap block of the exact size lets a
// memory checker notice an access just past the end. A count of 0 gives a block with no element to
// touch, which is why many callers ask for one more than they need.
template <typename T>
std::unique_ptr<T[]> Exact(size_t count) {
    return std::unique_ptr<T[]>(new T[count]());
}

// A one-byte flag set to any byte, as another component may store it.
void SetFlag(bool& flag, uint8_t byte) { std::memcpy(&flag, &byte, 1); }

struct Shape {
    uint32_t rows;
    uint32_t columns;
};

// Several shapes have nearly the same point count: 51 x 67 is 3417, 1709 x 2 is 3418 and 59 x 59
// is 3481. The ones with fewer than two rows or columns get no lattice from FillLattice. Positions
// matter, since input bytes index this table.
constexpr Shape kGridShapes[] = {{27, 35}, {25, 33},  {51, 67},  {2, 2}, {3, 3}, {4, 4},    {5, 7},
                                 {59, 59}, {1709, 2}, {2, 1709}, {0, 5}, {1, 1}, {3417, 1}, {1, 3418}};
constexpr Shape kMatrixShapes[] = {{1, 1}, {3, 3}, {1, 9}, {9, 1}, {2, 5}, {0, 1}, {10, 1}};

// With the 14 grid shapes, byte 3 gives 2 x 2, byte 14 reads two one-byte dimensions, and byte 128
// or more reads two raw 32-bit ones. Braces evaluate left to right, so rows are read before
// columns.
Shape ReadShape(Input& in, const Shape* table, size_t entries) {
    const uint8_t pick = in.U8();
    if (pick < entries) return table[pick];
    if (pick < 128u) return {in.U8(), in.U8()};
    return {in.U32(), in.U32()};
}

// Byte 0 means the virtual domain, so an input of zeros lands on the usual case; remainder 3 is
// the empty domain.
ZeRurImageSize_t ReadDomain(Input& in) {
    switch (in.U8() % 5u) {
        case 0:
            return {VIRTUAL_DOMAIN_WIDTH, VIRTUAL_DOMAIN_HEIGHT};
        case 1:
            return {1920u, 1080u};
        case 2:
            return {in.U16(), in.U16()};
        case 3:
            return {0u, 0u};
        default:
            return {in.U32(), in.U32()};
    }
}

// A warp whose arrays have exactly their documented capacities.
struct Warp {
    // These arrays own the memory, while the record below only borrows it. The record must not be
    // used after its Warp is gone.
    std::unique_ptr<ZeRurPerspTransformSingle_t[]> matrices = Exact<ZeRurPerspTransformSingle_t>(ZERUR_MAX_MATRICES);
    std::unique_ptr<ZeRurWarpGridCoord_t[]> grid = Exact<ZeRurWarpGridCoord_t>(ZERUR_MAX_GRID_POINTS);
    std::unique_ptr<ZeRurWarpGridCoord_t[]> corners = Exact<ZeRurWarpGridCoord_t>(ZERUR_NUM_CORNERS);
    ZeRurWarp_t warp = {};

    Warp() {
        warp.matrices.perspMatrices = matrices.get();
        warp.grid.grid = grid.get();
        warp.grid.gridExtrapolate = corners.get();
    }
    // A copied record would still point at the arrays of the Warp it was copied from.
    Warp(const Warp&) = delete;
    Warp& operator=(const Warp&) = delete;

    // Header and points from the input.
    void Read(Input& in) {
        // The read order here is what the ten-byte warp in ZeRurSeedInputs spells out: two
        // enables, matrix shape, grid shape, domain, centre type, confidence, extrapolation,
        // content, direction.
        SetFlag(warp.matrices.enable, in.U8());
        SetFlag(warp.grid.enable, in.U8());
        const Shape m = ReadShape(in, kMatrixShapes, sizeof kMatrixShapes / sizeof kMatrixShapes[0]);
        const Shape g = ReadShape(in, kGridShapes, sizeof kGridShapes / sizeof kGridShapes[0]);
        // The dimensions go in unclamped, so a record may claim more matrices or points than its
        // arrays hold. Code that loops over them here has to bound itself by the capacities
        // instead.
        warp.matrices.numRows = m.rows;
        warp.matrices.numColumns = m.columns;
        warp.grid.numRows = g.rows;
        warp.grid.numColumns = g.columns;
        // Both parts get the same domain, read once.
        const ZeRurImageSize_t domain = ReadDomain(in);
        warp.matrices.transformDefinedOn = domain;
        warp.grid.transformDefinedOn = domain;
        warp.matrices.centerType = in.U8() % 3u;
        // Doubling the byte reaches even values from 0 to 510; the seeds use 128 for 256.
        warp.matrices.confidence = in.U8() * 2u;
        warp.grid.extrapolateType = in.U8() % 5u;
        // Read before the direction but used after it; swapping the two lines would change what
        // stored inputs mean.
        const uint8_t content = in.U8();
        warp.direction = in.U8() % 3u;
        for (uint32_t k = 0; k < ZERUR_MAX_MATRICES; ++k) {
            float* T = matrices[k].T;
            // Indices 0, 4 and 8 are the diagonal of a 3 x 3 matrix, so each matrix starts as the
            // identity.
            for (int i = 0; i < 9; ++i) T[i] = (i % 4 == 0) ? 1.0f : 0.0f;
        }
        // Has to come before the switch, as its cases alter or add to the regular positions.
        FillLattice();
        switch (content % 4u) {
            case 0:
                break;  // the identity
            case 1: {   // small offsets at chosen points and coefficients
                // At most 15 changes, each driven by one index that serves both the grid and the
                // matrices.
                const uint8_t n = in.U8() % 16u;
                for (uint8_t i = 0; i < n; ++i) {
                    const uint16_t at = in.U16() % ZERUR_MAX_GRID_POINTS;
                    // The byte is taken as signed: 0xFF is -1 and moves the point by -4, and the
                    // whole range is -512 to 508.
                    grid[at].x += static_cast<int8_t>(in.U8()) * 4.0f;
                    grid[at].y += static_cast<int8_t>(in.U8()) * 4.0f;
                    // Modulo 8 leaves the last coefficient, T[8], at 1 in this case; the special
                    // values below use modulo 9 and can replace it.
                    matrices[at % ZERUR_MAX_MATRICES].T[at % 8u] += static_cast<int8_t>(in.U8()) * 1e-3f;
                }
                break;
            }
            case 2: {  // special values at chosen points and coefficients
                const uint8_t n = in.U8() % 8u;
                for (uint8_t i = 0; i < n; ++i) {
                    const uint16_t at = in.U16() % ZERUR_MAX_GRID_POINTS;
                    grid[at].x = in.Value();
                    grid[at].y = in.Value();
                    matrices[at % ZERUR_MAX_MATRICES].T[at % 9u] = in.Value();
                    corners[at % ZERUR_NUM_CORNERS].x = in.Value();
                }
                break;
            }
            default: {  // raw values over the first points and matrices
                // Stops at the end of the input, so the points not reached keep their lattice
                // positions. The matrix loop below has no such test: an input that ends early
                // leaves zeros in matrix 0.
                for (uint32_t k = 0; k < 64u && !in.Done(); ++k) grid[k] = {in.F32(), in.F32()};
                for (uint32_t k = 0; k < 9u; ++k) matrices[0].T[k] = in.F32();
                break;
            }
        }
    }

private:
    // The regular positions of the grid's shape (as far as the array reaches), and its corners.
    void FillLattice() {
        const ZeRurWarpGrid_t& g = warp.grid;
        // One row or column would make the step a division by zero. Shapes turned away here keep
        // the zeros the arrays were created with, corners included.
        if (g.numRows < 2u || g.numColumns < 2u || g.numRows > ZERUR_MAX_GRID_POINTS ||
            g.numColumns > ZERUR_MAX_GRID_POINTS)
            return;
        float x0;
        float y0;
        ZeRurInternalRegularGridOrigin(g.numColumns, g.numRows, g.extrapolateType, &x0, &y0);
        // The lattice is symmetric about 0, so it spans twice the origin's distance. With x0 =
        // -100 and 3 columns the step is 200 / 2 = 100, and the columns stand at -100, 0 and 100.
        const float dx = 2.0f * std::fabs(x0) / static_cast<float>(g.numColumns - 1u);
        const float dy = 2.0f * std::fabs(y0) / static_cast<float>(g.numRows - 1u);
        for (uint32_t r = 0; r < g.numRows; ++r) {
            for (uint32_t c = 0; c < g.numColumns; ++c) {
                const size_t at = static_cast<size_t>(r) * g.numColumns + c;
                // A shape larger than the array is filled up to its capacity; this return also
                // skips the corners, which then stay zero.
                if (at >= ZERUR_MAX_GRID_POINTS) return;
                grid[at] = {x0 + dx * static_cast<float>(c), y0 + dy * static_cast<float>(r)};
            }
        }
        // The corners lie one step outside the lattice, in the order first row left and right,
        // last row left and right. With x0 = -100 and dx = 100 their x values are -200 and 200.
        corners[0] = {x0 - dx, y0 - dy};
        corners[1] = {-x0 + dx, y0 - dy};
        corners[2] = {x0 - dx, -y0 + dy};
        corners[3] = {-x0 + dx, -y0 + dy};
    }
};

// An ICA grid record (its arrays are part of it) and an ICA perspective record.
void ReadIcaGrid(Input& in, ZeRurIcaGrid_t& ica) {
    // The warp is only a temporary source: its points are copied into the record, which keeps no
    // pointer to it. The three bytes read after it are the enable, the geometry and the corner
    // flag.
    Warp w;
    w.Read(in);
    ica.enable = in.U8();
    ica.reuse = 0u;
    ica.geometry = static_cast<ZeRurIcaGridGeometry_t>(in.U8() % 4u);
    ica.extrapolatedCorners = in.U8() % 2u;
    ica.transformDefinedOnWidth = w.warp.grid.transformDefinedOn.widthPixels;
    ica.transformDefinedOnHeight = w.warp.grid.transformDefinedOn.heightLines;
    // The length is that of the destination, so this relies on ZERUR_MAX_GRID_POINTS covering at
    // least the points of ica.grid. The corner copy depends on ZERUR_NUM_CORNERS in the same way.
    std::memcpy(ica.grid, w.grid.get(), sizeof ica.grid);
    std::memcpy(ica.corners, w.corners.get(), sizeof ica.corners);
}

void ReadIcaMatrices(Input& in, ZeRurIcaMatrices_t& ica) {
    ica.perspectiveTransformEnable = in.U8();
    // The first byte only chooses the form: below 200 the next byte gives 0 to 9 columns,
    // otherwise a raw 32-bit count follows.
    ica.perspetiveGeometryNumColumns = in.U8() < 200u ? in.U8() % 10u : in.U32();
    ica.perspectiveGeometryNumRows = in.U8();
    // Nine matrices of nine coefficients, each set to the identity: k = 13 is coefficient 4 of the
    // second matrix and gets 1.
    for (int k = 0; k < 81; ++k) ica.perspectiveTransformArray[k] = (k % 9) % 4 == 0 ? 1.0f : 0.0f;
    // Just one of the 81 coefficients is disturbed, which leaves the other matrices usable.
    ica.perspectiveTransformArray[in.U8() % 81u] = in.Value();
    ica.perspectiveConfidence = in.U16();
    SetFlag(ica.byPassAlignmentMatrixAdjustement, in.U8());
    ica.transformDefinedOnWidth = in.U8() < 128u ? VIRTUAL_DOMAIN_WIDTH : in.U32();
    ica.transformDefinedOnHeight = in.U8() < 128u ? VIRTUAL_DOMAIN_HEIGHT : in.U32();
}

ZeRurWindowRegion_t ReadRegion(Input& in) {
    // The plain form is a window of 1600 to 1855 by 900 to 1155 at an offset of 0 to 255. It can
    // already pass the edge of the 1920 x 1080 frame, as 255 + 1855 = 2110.
    if (in.U8() < 128u) return {1920u, 1080u, in.U8(), in.U8(), 1600u + in.U8(), 900u + in.U8()};
    return {in.U32(), in.U32(), static_cast<int32_t>(in.U32()), static_cast<int32_t>(in.U32()), in.U32(), in.U32()};
}

ZeRurRoi1x1 ReadRoi(Input& in) {
    // Horizontally the plain form can leave the unit square, with an offset up to 0.249 and a size
    // up to 0.999. Vertically it stays inside, since 0.249 + 0.75 is below 1.
    if (in.U8() < 128u) return {{in.U8() / 1024.0f, in.U8() / 1024.0f}, {0.75f + in.U8() / 1024.0f, 0.75f}};
    return {{in.Value(), in.Value()}, {in.Value(), in.Value()}};
}

FILE* Sink() {
    // Opened on the first call and kept for the life of the process. The dumps still do their
    // formatting, but nothing is stored.
    static FILE* file = std::fopen("/dev/null", "w");
    return file;
}

void WindowPoints(const ZeRurWarpGridCoord_t*, uint32_t, void*) {}

// Copies, checks, conversion into the virtual domain, ICA views and dumps.
void RunCopiesAndChecks(Input& in) {
    Warp a;
    Warp out;
    a.Read(in);
    // The target is filled from the input too, so the calls meet one that already holds a shape
    // and values.
    out.Read(in);
    switch (in.U8() % 8u) {
        case 0:
            ZeRurWarpConvertToVirtualDomain(&a.warp, &out.warp);
            break;
        case 1:
            // The same record is both source and target, which covers the conversion in place.
            ZeRurWarpConvertToVirtualDomain(&a.warp, &a.warp);
            break;
        case 2:
            memcpyWarp(&out.warp, &a.warp);
            break;
        case 3:
            checkInputZeRurWarpMatrices(&a.warp.matrices);
            checkInputZeRurWarpGrid(&a.warp.grid);
            checkInputVirtualZeRurWarpGrid(&a.warp.grid);
            checkInputVirtualCenteredZeRurWarpMatrices(&a.warp.matrices);
            break;
        case 4: {
            auto ica = std::make_unique<ZeRurIcaGrid_t>();
            ZeRurWarpGridToIcaGrid(a.warp.grid, *ica);
            // Runs over the record the previous call has just filled.
            ZeRurWarpGridToIcaGridMeta(a.warp.grid, *ica);
            ZeRurIcaMatrices_t matrices = {};
            ReadIcaMatrices(in, matrices);
            ZeRurIcaMatricesToWarpMatrices(matrices, out.warp.matrices);
            break;
        }
        case 5:
            ZeRurWarpDebugZeRurWarpGridValidate(&a.warp.grid);
            ZeRurDebugLdcGridValidate(&a.warp.grid);
            break;
        case 6:
            ZeRurDumpWarpGridStruct(Sink(), &a.warp.grid, "> ", in.U8() % 12u);
            break;
        default: {
            auto ica = std::make_unique<ZeRurIcaGrid_t>();
            auto icaOut = std::make_unique<ZeRurIcaGrid_t>();
            ReadIcaGrid(in, *ica);
            ZeRurConvertGridToVirtualDomain(ica.get(), icaOut.get());
            ZeRurDumpIcaGridStruct(Sink(), ica.get(), "> ", in.U8() % 12u);
            ZeRurWarpGrid_t view = {};
            ZeRurIcaGridToWarpGridRef(*ica, view, in.U8() % 2u != 0u);
            break;
        }
    }
}

// Resampling and windows through ICA grids.
void RunIcaGrids(Input& in) {
    // Heap records, because the grid arrays are part of them.
    auto ica = std::make_unique<ZeRurIcaGrid_t>();
    auto out = std::make_unique<ZeRurIcaGrid_t>();
    ReadIcaGrid(in, *ica);
    ReadIcaGrid(in, *out);
    switch (in.U8() % 6u) {
        case 0: {
            const ZeRurRoi1x1 a = ReadRoi(in);
            const ZeRurRoi1x1 b = ReadRoi(in);
            ZeRurResampleGridFloat(ica.get(), &a, &b, out.get());
            break;
        }
        case 1: {
            const ZeRurWindowRegion_t a = ReadRegion(in);
            const ZeRurWindowRegion_t b = ReadRegion(in);
            ZeRurResampleGrid(ica.get(), &a, &b, out.get());
            break;
        }
        case 2: {
            // The raw grid holds exactly the points its size names.
            const ZeRurImageSize_t size = {in.U8() % 40u, in.U8() % 40u};
            const size_t count = static_cast<size_t>(size.widthPixels) * size.heightLines;
            // An empty raw grid still gets one element, so the pointers passed on are usable
            // addresses.
            auto xs = Exact<double>(count == 0u ? 1u : count);
            auto ys = Exact<double>(count == 0u ? 1u : count);
            // With a width of 0 the count is 0 and the loop does not run, so the modulo and the
            // division never see a zero divisor.
            for (size_t k = 0; k < count; ++k) {
                // The byte shifts x by -2 to just under 2 cells, so neighbouring points can change
                // places; y stays on its row.
                xs[k] = static_cast<double>(k % size.widthPixels) + static_cast<int8_t>(in.U8()) / 64.0;
                ys[k] = static_cast<double>(k / size.widthPixels);
            }
            const ZeRurROI_t area = {
                {1920u, 1080u}, {in.Value(), 0.0f}, {1920.0f, in.U8() < 200u ? 1080.0f : in.Value()}};
            ZeRurResampleGridForIca(xs.get(), ys.get(), size, in.U8(), area,
                                    static_cast<ZeRurIcaGridGeometry_t>(in.U8() % 4u), out.get());
            break;
        }
        case 3: {
            const ZeRurRoi1x1 a = ReadRoi(in);
            ZeRurRoi1x1 b = {};
            translateWindow(&a, ica.get(), WindowPoints, nullptr);
            // Uses the window and grid of the call above; the later call writes its own result
            // over b.
            ZeRurCalcMinInputWindowFloat(&a, ica.get(), &b);
            const ZeRurRoi1x1 c = ReadRoi(in);
            ZeRurCalcMaxOutputWindowFloat(&a, &c, ica.get(), &b);
            break;
        }
        case 4: {
            const ZeRurWindowRegion_t a = ReadRegion(in);
            const ZeRurWindowRegion_t b = ReadRegion(in);
            ZeRurWindowRegion_t c = {};
            ZeRurCalcMinInputWindow(&a, ica.get(), &c, in.U8() % 2u != 0u);
            ZeRurCalcMaxOutputWindow(&a, &b, ica.get(), &c);
            break;
        }
        default: {
            const uint32_t count = in.U8();
            auto points = Exact<ZeRurWarpGridCoord_t>(count + 1u);
            for (uint32_t k = 0; k < count; ++k) points[k] = {in.Value(), in.Value()};
            // The points are mapped in place: the same array is input and output.
            ZeRurInternalApplyGridOnPoints(ica.get(), points.get(), count, in.U8() % 2u != 0u, points.get());
            break;
        }
    }
}

// Composition, no-breach verification, inverses and point warping.
void RunComposition(Input& in) {
    Warp a;
    Warp b;
    Warp out;
    a.Read(in);
    b.Read(in);
    // The offset and the last extent come from Value, so the window can hold infinities, NaN or
    // negative sizes.
    const WindowRegionFl_s fov = {1920.0f, 1080.0f, in.Value(), 1000.0f, 10.0f, in.Value()};
    switch (in.U8() % 6u) {
        case 0:
            ZeRurWarpComposition(&a.warp, &b.warp, static_cast<ZeRurWarpMergeMode>(in.U8() % 4u), &fov, &out.warp);
            break;
        case 1: {
            float weight = 0.0f;
            ZeRurWarpComposition_MFHDR_NoBreach(&a.warp, &b.warp, fov, &out.warp, &weight);
            break;
        }
        case 2: {
            float weight = 0.0f;
            const uint8_t pick = in.U8();
            // Three ranges by the pick: 32 gives 32 / 256 = 0.125, 64 to 127 give the tiny margin
            // 1e-6, and 128 or more a value of any kind.
            const float margin = pick < 64u ? pick / 256.0f : (pick < 128u ? 1e-6f : in.Value());
            ZeRurWarpVerifyGrid_NoBreach(&a.warp.grid, margin, &weight);
            ZeRurWarpVerifyGrid_NoBreachInternal(&b.warp.grid, margin, static_cast<int>(in.U32()), &weight);
            break;
        }
        case 3:
            // Inverts a grid on its own and then a whole warp; both results go into the same
            // target, the second over what the first left.
            ZeRurCalcInverseGrid(a.warp.grid, out.warp.grid);
            ZeRurCalcInverseWarp(b.warp, out.warp);
            break;
        case 4: {
            const uint32_t count = in.U8();
            auto points = Exact<ZeRurWarpGridCoord_t>(count + 1u);
            // Unlike the in-place mappings elsewhere, the results get an array of their own.
            auto mapped = Exact<ZeRurWarpGridCoord_t>(count + 1u);
            for (uint32_t k = 0; k < count; ++k) points[k] = {in.Value(), in.Value()};
            const ZeRurFloat2_t inSize = {1920.0f, in.U8() < 200u ? 1080.0f : in.Value()};
            const ZeRurFloat2_t outSize = {in.Value(), 1080.0f};
            ZeRurWarpPoints(points.get(), count, &a.warp, &inSize, &outSize, mapped.get());
            break;
        }
        default: {
            // Each step names either a grid or a set of matrices and leaves the other pointer
            // null. The first and last steps use different warps, so a chain can mix shapes.
            ZeRurInternalWarpTopology_t steps[3] = {{&a.warp.grid, nullptr, in.U8() % 3u},
                                                    {nullptr, &a.warp.matrices, in.U8() % 3u},
                                                    {&b.warp.grid, nullptr, in.U8() % 3u}};
            const uint32_t count = in.U8();
            auto points = Exact<ZeRurWarpGridCoord_t>(count + 1u);
            for (uint32_t k = 0; k < count; ++k) points[k] = {in.Value(), in.Value()};
            // The step count is 0 to 3 and must not exceed the three entries of steps. Count 0 is
            // the empty chain.
            ZeRurInternalApplyTopologyOnPoints(steps, in.U8() % 4u, points.get(), count, in.U8() % 2u != 0u,
                                               points.get());
            ZeRurCalcExtrapolationPointsInternal(&a.warp.grid);
            // Rows and columns are any byte values, including 0 and 1, which are too small for a
            // grid with a step.
            ZeRurInternalResamplePerspectiveToGrid(&b.warp.matrices, in.U8(), in.U8(), in.U8() % 4u, in.U8() % 2u != 0u,
                                                   &out.warp.grid);
            break;
        }
    }
}

// Grid-direction reversal over a mesh of the sizes the input names (arrays of exactly those).
void RunReversal(Input& in) {
    // The mesh has 2 to 25 rows and columns, so it always has at least one cell.
    const uint32_t rows = 2u + in.U8() % 24u;
    const uint32_t columns = 2u + in.U8() % 24u;
    // The output size runs from -2 to 37, which takes in zero and negative sizes.
    const int32_t invX = static_cast<int32_t>(in.U8() % 40u) - 2;
    const int32_t invY = static_cast<int32_t>(in.U8() % 40u) - 2;
    auto rowCoords = Exact<float>(rows);
    auto columnCoords = Exact<float>(columns);
    auto landing = Exact<ZeRurWarpGridCoord_t>(static_cast<size_t>(rows) * columns);
    for (uint32_t r = 0; r < rows; ++r) rowCoords[r] = static_cast<float>(r) * 10.0f;
    for (uint32_t c = 0; c < columns; ++c) columnCoords[c] = static_cast<float>(c) * 10.0f;
    // Mesh nodes stand 10 apart and each coordinate moves by -8 to just under 8. Two neighbours
    // moved towards each other can therefore cross, which gives folded cells.
    for (uint32_t r = 0; r < rows; ++r)
        for (uint32_t c = 0; c < columns; ++c)
            landing[static_cast<size_t>(r) * columns + c] = {c * 10.0f + static_cast<int8_t>(in.U8()) / 16.0f,
                                                             r * 10.0f + static_cast<int8_t>(in.U8()) / 16.0f};
    ZeRurWarpReverseGridDirectionIn_t rev = {};
    rev.numRows = rows;
    rev.numColumns = columns;
    rev.srcGridRowCoords = rowCoords.get();
    rev.srcGridColumnCoords = columnCoords.get();
    rev.dstCoords = landing.get();
    rev.triangleSplit = in.U8() % 4u;
    rev.fillMode = in.U8() % 4u;
    rev.invX = invX;
    rev.invY = invY;
    rev.TopLeftX = -5.0f + in.U8();
    rev.TopLeftY = -5.0f;
    rev.BottomRightX = 10.0f * columns + 5.0f;
    rev.BottomRightY = in.U8() < 200u ? 10.0f * rows + 5.0f : in.Value();
    SetFlag(rev.polygonCheck, in.U8());
    // Only positive sizes are multiplied. A negative one cast to size_t would turn into a huge
    // count, so those cases get a single element.
    const size_t outCount = invX > 0 && invY > 0 ? static_cast<size_t>(invX) * static_cast<size_t>(invY) : 1u;
    auto output = Exact<ZeRurWarpGridCoord_t>(outCount);
    ZeRurWarpReverseGridStatistics_t statistics = {};
    ZeRurWarpReverseGridDirection(&rev, output.get(), &statistics);
}

// The MFNR transform into a record of its own (the only target when the stored corpus was
// written, and still that of quotient 0), into the transform itself, into a record that shares the
// transform's arrays, or into one without its grid or its matrix array: by the quotient of the
// operation's variant byte.
void RunMfnr(Warp& transform, const Warp& alignment, Warp& out, uint8_t target) {
    ZeRurWarp_t* result = &out.warp;
    switch (target % 5u) {
        case 1:
            result = &transform.warp;
            break;
        case 2:
            // Only the record's pointers change. out still owns its own arrays and frees those, so
            // nothing is released twice although both records now name the transform's memory.
            out.warp.matrices.perspMatrices = transform.matrices.get();
            out.warp.grid.grid = transform.grid.get();
            out.warp.grid.gridExtrapolate = transform.corners.get();
            break;
        case 3:
            // The owning pointer keeps the array, so clearing the record's pointer leaks nothing.
            out.warp.grid.grid = nullptr;
            break;
        case 4:
            out.warp.matrices.perspMatrices = nullptr;
            break;
        default:
            break;
    }
    ZeRurCalcMfnrTransform(&transform.warp, &alignment.warp, result);
}

// Warp geometries, pass count, assist grid, MCTF and MFNR.
void RunGeometries(Input& in) {
    // Six warps are read, in the order below, and out is not; the seed table counts the same six.
    Warp alignment;
    Warp currInput;
    Warp prevInput;
    Warp dist;
    Warp out;
    alignment.Read(in);
    currInput.Read(in);
    prevInput.Read(in);
    dist.Read(in);
    Warp currAssist;
    Warp prevAssist;
    currAssist.Read(in);
    prevAssist.Read(in);
    // Pairs an assist grid with an input warp. The pairs hold pointers into the warps above, which
    // stay alive until the function returns.
    const ZeRurWarpBuildAssistGridOut_t curr = {&currAssist.warp.grid, &currInput.warp};
    const ZeRurWarpBuildAssistGridOut_t prev = {&prevAssist.warp.grid, &prevInput.warp};
    // The last member is null for an even byte and the distortion warp again for an odd one, so
    // zeros select the null form.
    ZeRurFrameWarps_t warps = {in.U8() % 4u, &alignment.warp, &curr,
                               &prev,        &dist.warp,      in.U8() % 2u ? &dist.warp : nullptr};
    // Kept whole because two choices come out of it: the remainder picks the call and the quotient
    // the MFNR target. Byte 9 gives remainder 4 and quotient 1, which is MFNR into the transform
    // itself.
    const uint8_t variant = in.U8();
    switch (variant % 5u) {
        case 0: {
            ZeRurWarpGeomIn_t geom = {};
            ZeRurFdConfig_t faces = {};
            // Any count up to 255, whatever the number of entries the arrays have; the loop below
            // fills by capacity, not by this count.
            faces.faceNum = in.U8();
            for (uint32_t k = 0; k < MAX_NUM_OF_FACE_DETECTION; ++k) {
                faces.faceCenterX[k] = in.U16();
                faces.faceCenterY[k] = in.U16();
                faces.faceRadius[k] = in.U8();
            }
            geom.inputSize = {1920u, 1080u};
            geom.eisFOV = ReadRegion(in);
            geom.reservedWindow = ReadRegion(in);
            geom.ifeZoomWindow = ReadRegion(in);
            geom.frameWarps = warps;
            geom.fdConfig = &faces;
            SetFlag(geom.fdFromPrevFrame, in.U8());
            geom.fdDomain = in.U8() % 4u;
            geom.lnrDomain = in.U8() % 4u;
            for (uint32_t& p : geom.lnrPoints) p = in.U16();
            ZeRurFdConfig_t facesOut = {};
            // The face output goes to a separate record, so the input faces are not overwritten
            // through it.
            ZeRurWarpGeomOut_t result = {&facesOut, {}};
            ZeRurWarpGeometries(&geom, &result);
            break;
        }
        case 1: {
            const ZeRurImageSize_t input = {in.U16(), in.U16()};
            const ZeRurImageSize_t margins = {in.U16(), in.U16()};
            uint32_t passes = 0u;
            // The sizes can be 0 and the ratio any special value, as nothing is filtered before
            // the call.
            ZeRurGetMaxNumOfPasses(&input, &margins, in.Value(), in.U8(), &passes);
            break;
        }
        case 2: {
            const ZeRurWarpBuildAssistGridIn_t assistIn = {&alignment.warp, in.U8(), in.U8()};
            // The result pairs out's grid with the distortion warp, so that warp takes part in the
            // output record here.
            ZeRurWarpBuildAssistGridOut_t assistOut = {&out.warp.grid, &dist.warp};
            ZeRurWarpBuildAssistGrid(&assistIn, &assistOut);
            break;
        }
        case 3: {
            const ZeRurImageSize_t size = {1920u, 1080u};
            ZeRurCalcMctfIn_t mctf = {};
            // The record keeps a pointer to the local size, which has to outlive the call below.
            mctf.inputSize = &size;
            mctf.eisFOV = ReadRegion(in);
            mctf.frameWarps = warps;
            mctf.outDomain = in.U8() % 4u;
            ZeRurCalcMctfTransform(&mctf, &out.warp);
            break;
        }
        default:
            RunMfnr(currInput, alignment, out, static_cast<uint8_t>(variant / 5u));
            break;
    }
}

// GMO, HFR, fusion, face domains, domain changes and validity.
void RunMotion(Input& in) {
    Warp a;
    Warp b;
    Warp c;
    // Never read from the input: its header and arrays start at zero, unlike the filled targets of
    // the copy and composition operations.
    Warp out;
    a.Read(in);
    b.Read(in);
    c.Read(in);
    switch (in.U8() % 7u) {
        case 0: {
            ZeRurGenerateGMOStatisticsIn_t stats = {};
            // Copies the record but not its arrays, so the statistics input still points into a.
            stats.alignmentTransform = a.warp;
            stats.statsImageSize = {in.U16(), in.U16()};
            stats.sampleWindow = ReadRegion(in);
            ZeRurGenerateGMOStatisticsOut_t result = {};
            ZeRurGenerateGMOStatistics(&stats, &result);
            ZeRurPerspTransformSingle_t gmo = {};
            const ZeRurWindowRegion_t curr = ReadRegion(in);
            const ZeRurWindowRegion_t prev = ReadRegion(in);
            // Independent of the statistics above: it takes the first matrix of the warp and two
            // windows of its own.
            ZeRurGenerateGMO(&a.matrices[0], in.U8() % 2u != 0u, &curr, &prev, &gmo);
            break;
        }
        case 1:
            // The first byte picks the form of the factor, a single byte below 200 and a raw
            // 32-bit value otherwise.
            ZeRurGenerateHfr(&a.warp, in.U8() < 200u ? in.U8() : in.U32(), &out.warp);
            break;
        case 2: {
            ZeRurAlignmentFusionIn fusion = {};
            fusion.primaryAlignment = &a.warp;
            SetFlag(fusion.ignorePrimary, in.U8());
            // An even byte leaves the second alignment out, so fusion is also run with the primary
            // alone.
            fusion.secondaryAlignment = in.U8() % 2u ? &b.warp : nullptr;
            fusion.fusionMode = in.U8() % 4u;
            fusion.releaseThreshold = static_cast<int32_t>(in.U32());
            fusion.switchThreshold = static_cast<int32_t>(in.U32());
            fusion.holdFrames = in.U8();
            fusion.gateMetric = in.Value();
            fusion.gateMetricLimit = in.Value();
            fusion.gateCountLimit = in.U8();
            fusion.gateCount = in.U8();
            // The previous decision and its count come from the input instead of an earlier call,
            // so states that a real sequence might not reach are covered.
            fusion.prevDecision = in.U8() % 4u;
            fusion.prevDecisionCount = in.U32();
            ZeRurAlignmentFusionOut result = {};
            ZeRurAlignmentFusion(&fusion, &result);
            break;
        }
        case 3: {
            const uint32_t count = in.U8() % 16u;
            auto rois = Exact<ZeRurRectangle>(count + 1u);
            auto outRois = Exact<ZeRurRectangle>(count + 1u);
            // Raw 32-bit coordinates: rectangles may be inverted, negative or near the integer
            // limits, where sums can overflow.
            for (uint32_t k = 0; k < count; ++k)
                rois[k] = {static_cast<int32_t>(in.U32()), static_cast<int32_t>(in.U32()),
                           static_cast<int32_t>(in.U32()), static_cast<int32_t>(in.U32())};
            const ZeRurImageSize_t fd = {in.U16(), in.U16()};
            const ZeRurImageSize_t full = {1920u, 1080u};
            ZeRurTranslateFdDomains(rois.get(), count, &fd, &a.warp, &full, outRois.get());
            break;
        }
        case 4: {
            ZeRurPerspTransformSingle_t result = {};
            const ZeRurImageSize_t domain = ReadDomain(in);
            const ZeRurImageSize_t target = ReadDomain(in);
            // The same change of domain through both overloads, grids first and then single
            // matrices; the second result replaces the first.
            ZeRurPerspectiveTransformDomainChange(a.warp.grid, b.matrices[0], c.warp.grid, domain, target, result);
            ZeRurPerspectiveTransformDomainChange(a.matrices[0], b.matrices[0], c.matrices[0], domain, target, result);
            break;
        }
        case 5:
            // The grids of a and b are each passed twice, so the call has to cope with inputs that
            // share memory.
            ZeRurAlignmentDomainChange(a.warp.grid, b.warp.grid, c.warp.matrices, b.warp.grid, a.warp.grid,
                                       out.warp.matrices);
            break;
        default: {
            ZeRurCheckIcaTransformValidityIn_t validity = {};
            validity.warp = &a.warp;
            validity.outputWidth = in.U16();
            validity.outputHeight = in.U16();
            validity.centerX = static_cast<int32_t>(in.U32());
            validity.inputWidth = in.U16();
            validity.inputHeight = in.U16();
            validity.outputWindow = ReadRegion(in);
            validity.inputWindow = ReadRegion(in);
            SetFlag(validity.useWindows, in.U8());
            // Holds exactly the maximum the interface names, so one point more would be an access
            // past the end.
            auto intermediate = Exact<ZeRurWarpGridCoord_t>(ZERUR_VALIDITY_MAX_POINTS);
            int valid = 0;
            ZeRurIcaTransformValidityInternalOut detail = {};
            ZeRurCheckIcaTransformValidityInternal(&validity, in.U8() % 2u != 0u, intermediate.get(), &valid, &detail);
            break;
        }
    }
}

// ICA and ZIR packing.
void RunPacking(Input& in) {
    Warp a;
    a.Read(in);
    // The plain form is a tens digit from 1 to 4 and a units digit from 0 to 3: 3 and 1 give 31.
    // Selector bytes of 200 and above let a raw version through.
    const uint32_t icaVersion = in.U8() < 200u ? 10u * (1u + in.U8() % 4u) + in.U8() % 4u : in.U32();
    switch (in.U8() % 5u) {
        case 0: {
            auto x = Exact<int32_t>(ZERUR_ICA_GRID_ARRAY_ENTRIES);
            auto y = Exact<int32_t>(ZERUR_ICA_GRID_ARRAY_ENTRIES);
            uint32_t highRes = 0u;
            // Both coordinate arrays have the fixed packed size, whatever shape the warp claims.
            ZeRurIcaPackGrid(&a.warp.grid, x.get(), y.get(), &highRes, icaVersion);
            break;
        }
        case 1: {
            auto mantissas = Exact<int32_t>(ZERUR_ICA_MATRIX_COEFFS);
            auto exponents = Exact<int32_t>(ZERUR_ICA_MATRIX_COEFFS);
            ZeRurIcaPackMatrices(&a.warp.matrices, mantissas.get(), exponents.get(), icaVersion);
            ZeRurIcaMatrices_t ica = {};
            ReadIcaMatrices(in, ica);
            // Packs the ICA form of the matrices into the same buffers, over the words from the
            // warp form. The ZIR packing below starts from the same ICA record.
            ZeRurIcaPackMatrices(&ica, mantissas.get(), exponents.get(), icaVersion);
            auto scratch = Exact<int32_t>(ZERUR_ZIR_MATRIX_SCRATCH);
            auto words = Exact<uint32_t>(ZERUR_ICA_MATRIX_COEFFS);
            ZeRurZirPackMatrices(&ica, scratch.get(), words.get());
            break;
        }
        case 2: {
            auto grid = Exact<uint64_t>(ZERUR_MAX_GRID_POINTS);
            auto matrices = Exact<uint32_t>(ZERUR_ICA_MATRIX_COEFFS);
            ZeRurZirPackTransform(&a.warp, grid.get(), matrices.get());
            break;
        }
        case 3: {
            auto ica = std::make_unique<ZeRurIcaGrid_t>();
            // Needs an ICA record of its own, since this packer takes that form and not the warp
            // read above.
            ReadIcaGrid(in, *ica);
            auto scratch = Exact<int32_t>(ZERUR_ZIR_GRID_SCRATCH);
            auto words = Exact<uint64_t>(ZERUR_MAX_GRID_POINTS);
            ZeRurZirPackGrid(ica.get(), scratch.get(), words.get());
            break;
        }
        default: {
            ZeRurImageSize_t sizes[4] = {};
            uint32_t capacity = in.U8() % 6u;
            ZeRurCalcMvWarpSizes({in.U16(), in.U16()}, {in.U16(), in.U16()}, in.U8() % 2u != 0u, in.U8() % 2u != 0u,
                                 sizes, &capacity);
            ZeRurIcaLmcPassParams passes[4] = {};
            ZeRurCalcLmcCfg(in.U8() % 2u != 0u, in.U8() % 2u != 0u, in.U8() % 2u != 0u, {in.Value(), 1.0f},
                            {1.0f, in.Value()}, in.U8() % 2u != 0u, {in.Value(), in.Value()}, passes);
            // The context lives across the loop, so each switch call meets what the earlier ones
            // left in it. The release at the end takes its address and must stay after the last
            // call.
            void* context = nullptr;
            ZeRurInitDmmSwitchContext(&context, in.U8(), in.U8(), in.U8() % 2u != 0u);
            const DmmSwitchVeldarium zbx = {in.U8(), in.U8(), in.U8(), in.U8()};
            // Zero to seven calls; with zero the context is created and released unused.
            for (uint8_t k = in.U8() % 8u; k > 0; --k) {
                ZERUR_DMM_SWITCH result = {};
                ZeRurDmmSwitch(context, zbx, in.U8() % 2u != 0u, in.U8() % 3u, result);
            }
            ZeRurDeInitDmmSwitchContext(&context);
            break;
        }
    }
}

// LRME parsing and estimation, and the fits.
void RunFits(Input& in) {
    switch (in.U8() % 3u) {
        case 0: {
            // A result buffer of exactly the size it claims.
            const size_t values = in.U16() % 4096u;
            auto result = Exact<int16_t>(values + 1u);
            // When the input runs out the remaining results stay 0.
            for (size_t k = 0; k < values && !in.Done(); ++k) result[k] = static_cast<int16_t>(in.U16());
            // The plain sizes divide evenly: 96 / 12 and 64 / 8 are both 8 steps. Each of the four
            // is replaced on its own, so a bad step can meet a good size.
            const int tarW = in.U8() < 200u ? 96 : static_cast<int>(in.U32());
            const int tarH = in.U8() < 200u ? 64 : static_cast<int>(in.U32());
            const int stepX = in.U8() < 200u ? 12 : static_cast<int>(in.U32());
            const int stepY = in.U8() < 200u ? 8 : static_cast<int>(in.U32());
            CPerspectiveTransform transform = {};
            int confidence = 0;
            // The length is in bytes and covers only the real values; the extra element allocated
            // above is not part of it.
            ProcessMeResult(result.get(), values * sizeof(int16_t), static_cast<int>(in.U32()),
                            static_cast<int>(in.U32()), tarW, tarH, static_cast<int8_t>(in.U8()),
                            static_cast<int8_t>(in.U8()), static_cast<int8_t>(in.U8()), static_cast<int8_t>(in.U8()),
                            stepX, stepY, in.U8() % 3u, in.U8() % 2u, static_cast<int>(in.U8()) - 1,
                            static_cast<int>(in.U8() % 10u) - 1, transform, confidence);
            break;
        }
        case 1: {
            const uint32_t count = in.U8();
            // Two floats per point, plus one so that a count of 0 still has an element.
            auto src = Exact<float>(2u * count + 1u);
            auto dst = Exact<float>(2u * count + 1u);
            auto mask = Exact<uint8_t>(count + 1u);
            for (uint32_t k = 0; k < 2u * count; ++k) {
                // The source coordinates use no input: k = 14 gives 98 % 97 = 1. Each input byte
                // then moves one target coordinate by -16 to just under 16, so the two sets are
                // close to a match.
                src[k] = static_cast<float>(k * 7u % 97u);
                dst[k] = src[k] + static_cast<int8_t>(in.U8()) / 8.0f;
            }
            double H[9];
            // The threshold runs from 0 to 255 / 16 = 15.94. The mask has one entry per point, not
            // per coordinate.
            findHomography(src.get(), dst.get(), count, in.U8() / 16.0, in.U8() % 5u, mask.get(), H);
            break;
        }
        default:
            // The first value can be negative, as the raw 32 bits are cast to int.
            ZeRurFitIterationLimit(static_cast<int>(in.U32()), in.U32());
            break;
    }
}

// Motion indication over caller buffers of exactly the sizes the records give.
void RunMotionIndication(Input& in) {
    switch (in.U8() % 3u) {
        case 0: {
            // Asks for a context of size 0 to 39. It has to be released with the same kind, as at
            // the end of this case.
            void* context = ZeRurInitMotionIndContext(ZERUR_MOTION_IND_LMI, in.U8() % 40u);
            ZeRurCalcFrameLmiIn lmi = {};
            lmi.inputType = in.U8() % 2u;
            lmi.tfiWidth = in.U8() % 64u;
            lmi.tfiHeight = in.U8() % 64u;
            // Half the width rounded up, plus 0 to 7 bytes of padding: a width of 63 needs 32. The
            // other form can be shorter than a line or 0.
            lmi.stride = in.U8() < 200u ? (lmi.tfiWidth + 1u) / 2u + in.U8() % 8u : in.U16() % 4096u;
            lmi.cropX = in.Value();
            lmi.cropY = in.Value();
            lmi.cropWidth = in.U8() < 128u ? static_cast<float>(lmi.tfiWidth) : in.Value();
            lmi.cropHeight = in.U8() < 128u ? static_cast<float>(lmi.tfiHeight) : in.Value();
            lmi.lowThreshold = in.Value();
            lmi.highThreshold = in.Value();
            // A TFI map holds tfiHeight lines of stride bytes; a motion-vector field the lines
            // its crop covers, which the record does not bound: that input gets the lines the
            // crop names, when they are few.
            size_t lines = lmi.tfiHeight;
            if (lmi.inputType == 0) {
                const float end = lmi.cropY + lmi.cropHeight;
                // NaN fails both comparisons and gives no lines, which also keeps the cast within
                // range. Otherwise the extra line covers a fraction: an end of 10.5 gives 11
                // lines.
                lines = end >= 0.0f && end < 256.0f ? static_cast<size_t>(end) + 1u : 0u;
            }
            const size_t bytes = lines * lmi.stride;
            auto buffer = Exact<uint8_t>(bytes + 1u);
            for (size_t k = 0; k < bytes && !in.Done(); ++k) buffer[k] = in.U8();
            lmi.buffer = buffer.get();
            ZeRurCalcFrameLmiOut out = {};
            // A motion-vector field without bytes is not run, because its record has no line count
            // by which the call could tell that the buffer is empty.
            if (lmi.inputType != 0 || bytes != 0u) ZeRurCalcFrameLmi(&lmi, context, &out);
            ZeRurDeInitMotionInd(ZERUR_MOTION_IND_LMI, context);
            break;
        }
        case 1: {
            void* context = ZeRurInitMotionIndContext(ZERUR_MOTION_IND_GMI, in.U8() % 40u);
            ZeRurGmiTuning tuning = {};
            // The defaults stay unless the next byte is 128 or more, in which case eight values
            // replace the whole tuning.
            ZeRurSetDefaultGmiTuning(&tuning);
            if (in.U8() >= 128u)
                tuning = {in.Value(), in.Value(), in.Value(), in.Value(),
                          in.Value(), in.Value(), in.Value(), in.Value()};
            // Up to three frames go through one context, so the later ones run on what the earlier
            // ones stored.
            for (uint8_t frame = in.U8() % 4u; frame > 0; --frame) {
                const uint32_t count = in.U8() % 64u;
                auto samples = Exact<ZeRurGyroSample>(count + 1u);
                // Starts again at 0 for each frame, so a later frame's times can lie before those
                // of the one before it.
                uint64_t time = 0u;
                for (uint32_t k = 0; k < count; ++k) {
                    // Within a frame the time never goes back, but a raw step may be 0 and give
                    // two samples the same time.
                    time += in.U8() < 200u ? 5000000u : in.U32();
                    samples[k] = {in.Value(), in.Value(), in.Value(), time};
                }
                // The count equals the samples filled; the spare element is not announced.
                const ZeRurCalcFrameGmiIn gmi = {&tuning, in.U8(), in.U16(), samples.get(), count};
                ZeRurCalcFrameGmiOut out = {};
                ZeRurCalcFrameGmi(&gmi, context, &out);
            }
            ZeRurDeInitMotionInd(ZERUR_MOTION_IND_GMI, context);
            break;
        }
        default: {
            ZeRurCalcAlgmFromTfiIn algm = {};
            algm.tfiBufferSize = {in.U8() % 48u, in.U8() % 48u};
            // The TFI buffer takes half a byte per column and the aggregate a full one: a width of
            // 47 gives strides of 24 to 27 and 47 to 50.
            algm.tfiBufferStride = (algm.tfiBufferSize.widthPixels + 1u) / 2u + in.U8() % 4u;
            algm.aggBufferStride = algm.tfiBufferSize.widthPixels + in.U8() % 4u;
            // Drawn independently, so the current number can be past the total, and the total can
            // be 0.
            algm.curBufferNum = in.U8() % 70u;
            algm.totalNumTfiFramesToProcess = in.U8() % 70u;
            const size_t lines = algm.tfiBufferSize.heightLines;
            auto tfi = Exact<uint8_t>(lines * algm.tfiBufferStride + 1u);
            auto aggIn = Exact<uint8_t>(lines * algm.aggBufferStride + 1u);
            auto aggOut = Exact<uint8_t>(lines * algm.aggBufferStride + 1u);
            for (size_t k = 0; k < lines * algm.tfiBufferStride && !in.Done(); ++k) tfi[k] = in.U8();
            algm.tfiBufferData = tfi.get();
            // The incoming aggregate is left at zero, and the outgoing one has a buffer of its
            // own.
            ZeRurCalcAlgmFromTfi(&algm, aggIn.get(), aggOut.get());
            break;
        }
    }
}

// The first input byte indexes this table modulo its length, so adding or reordering entries
// changes the chip that stored inputs run on.
constexpr uint32_t kChipVersions[] = {0x60800u, 0x60605u, 0x60900u, 0x70800u, 0x80600u, 0x0u};
using Operation = void (*)(Input&);
// The position is the operation number in the input. The first eight must keep their places, and
// motion indication has to stay at index 8, where OperationOf looks for it.
constexpr Operation kOperations[] = {RunCopiesAndChecks, RunIcaGrids, RunComposition, RunReversal,        RunGeometries,
                                     RunMotion,          RunPacking,  RunFits,        RunMotionIndication};
constexpr size_t kOperationCount = sizeof kOperations / sizeof kOperations[0];

// Operation bytes below 0xF8 pick among the first eight operations (as the stored corpus was
// written), the rest pick motion indication.
Operation OperationOf(uint8_t byte) { return byte < 0xF8u ? kOperations[byte % 8u] : kOperations[8]; }

}  // namespace

void ExerciseZeRur(const uint8_t* data, size_t size) {
    Input in(data, size);
    // The version is global, so it is put back at the end for whatever runs after the probe.
    const uint32_t previousVersion = ZeRurChipInfo::s_zorvaVersion;
    ZeRurChipInfo::Set(kChipVersions[in.U8() % (sizeof kChipVersions / sizeof kChipVersions[0])], 0u);
    // Ends at the operation limit or when the input is used up, whichever comes first. An
    // operation cut short by the end of the input still runs, on zeros.
    for (size_t n = 0; n < kZeRurMaxOperations && !in.Done(); ++n) OperationOf(in.U8())(in);
    ZeRurChipInfo::Set(previousVersion, 0u);
}

std::vector<std::vector<uint8_t>> ZeRurSeedInputs() {
    // A well-formed warp: both parts enabled, one matrix, a 27 x 35 ring grid on the virtual
    // domain, confidence 256, identity points; an ICA grid record adds enable, 27 x 35 geometry
    // and no corners.
    const uint8_t warp[] = {1, 1, 0, 0, 0, 0, 128, 2, 0, 0};
    // Follows each warp that ReadIcaGrid consumes, in that function's read order.
    const uint8_t icaTail[] = {1, 1, 0};
    struct OperationSeeds {
        uint8_t warps;     // records read before the variant byte
        uint8_t icaGrids;  // ICA grid records read before it
        uint8_t variants;
        uint8_t sizes[4];  // leading values of an operation without records
    };
    // One row per entry of kOperations, in the same order. The counts must match what each
    // function reads: RunGeometries reads six warps and has five cases, hence {6, 0, 5}. The
    // variants add up to 44 seeds.
    static constexpr OperationSeeds kSeeds[kOperationCount] = {
        {2, 0, 8, {}}, {0, 2, 6, {}}, {2, 0, 6, {}}, {0, 0, 1, {4, 4, 12, 12}}, {6, 0, 5, {}}, {3, 0, 7, {}},
        {1, 0, 5, {}}, {0, 0, 3, {}}, {0, 0, 3, {}}};
    std::vector<std::vector<uint8_t>> seeds;
    for (uint8_t op = 0; op < kOperationCount; ++op) {
        for (uint8_t variant = 0; variant < kSeeds[op].variants; ++variant) {
            // The leading 0 selects the first chip version. Operation 8 is written as 0xF8, since
            // a plain 8 would be taken modulo 8 and select operation 0.
            std::vector<uint8_t> seed = {0, static_cast<uint8_t>(op < 8u ? op : 0xF8u)};
            // Only the reversal has a single variant. Its 4, 4, 12, 12 decode to a mesh of 2 + 4 =
            // 6 rows and columns and an output of 12 - 2 = 10 by 10.
            if (kSeeds[op].variants == 1u)
                seed.insert(seed.end(), std::begin(kSeeds[op].sizes), std::end(kSeeds[op].sizes));
            for (uint8_t k = 0; k < kSeeds[op].warps; ++k) seed.insert(seed.end(), std::begin(warp), std::end(warp));
            for (uint8_t k = 0; k < kSeeds[op].icaGrids; ++k) {
                seed.insert(seed.end(), std::begin(warp), std::end(warp));
                seed.insert(seed.end(), std::begin(icaTail), std::end(icaTail));
            }
            // Operations without records read their sizes first; the rest read the variant.
            if (kSeeds[op].warps + kSeeds[op].icaGrids != 0u || kSeeds[op].variants > 1u) seed.push_back(variant);
            // Values the operation reads next: zeros select the plain cases.
            seed.insert(seed.end(), 48, 0);
            // Zeros that the operation leaves unread are taken as further operation bytes, and 0
            // selects RunCopiesAndChecks, so one seed may run more than the operation it is built
            // for.
            seeds.push_back(seed);
        }
    }
    return seeds;
}

}  // namespace zubtest
