// DSX padding weights: per-edge tables that make the down-scaler behave at an image edge like the
// cascade its kernel models (edge samples repeated), and the hardware's check of such a table.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "zerur/core/zerurconvert.h"
#include "zerur/core/zerurlog.h"
#include "zerur/regcalc/dsxweights.h"

// Builds and checks the weight tables that stand in for the scaler kernel on the pixels near the
// first and last edge of one axis. initScalerPaddingWeights1d finds the outputs that reach an edge
// zone, has getPaddingWeightsForCombinedScaling work out one row of zone weights per output in
// buffDbl, then regroups the rows by pixel and rounds them. Pixels further in take their weight
// from the packed kernel, so those words must be ready before the padding is computed.
// ValidatePaddingWeights adds up table and kernel weights per output, using the same column rule.
ZERUR_LOG_UNIT("zerur/regcalc/dsxpadding.cpp");

namespace DsxWeights {

namespace {

// Positions, ratios and distances are fixed point, with kOne as one pixel.
constexpr int64_t kOne = DSX_FIXED_ONE;
constexpr uint32_t kBufferDoubles = 384u;

// Integer division rounding up, for a positive divisor (toward zero for negative numerators).
int64_t CeilDiv(int64_t n, int64_t d) { return n >= 0 ? (n + d - 1) / d : n / d; }
// Integer division rounding down, for a positive divisor.
int64_t FloorDiv(int64_t n, int64_t d) { return n >= 0 ? n / d : -((-n + d - 1) / d); }

// Halves away from zero.
int32_t RoundWeight(double v) {
    return v >= 0.0 ? ZeRurSaturateCast<int32_t>(v + 0.5) : ZeRurSaturateCast<int32_t>(v - 0.5);
}

// Edge weights of one output at centre X (pixels): Z zone weights in units where the 4:1 kernel
// sums to 1024, normalised so that with the interior share read from the kernel table the
// output sums to unity.
template <uint32_t Z>
void getPaddingWeightsForCombinedScaling(double X, int64_t L, uint32_t edge, double r, const double* kernel,
                                         const ZeRurDsxInterpolationLuts& luts, const uint64_t* words,
                                         uint32_t fine, double H, double* w) {
    constexpr bool kLuma = Z == 6u;
    // The taps are centred on X: the mean of t is 0.5 in both cases, and half a step of r / 4
    // cancels the r / 8 taken off below. With r = 4 and X = 10 the luma taps fall at 6.5 to 13.5.
    constexpr int kFirstTap = kLuma ? -3 : -1;
    constexpr int kTaps = kLuma ? 8 : 4;
    const double Ld = static_cast<double>(L);
    for (uint32_t q = 0; q < Z; ++q) w[q] = 0.0;
    double total = 0.0;
    double beyond = 0.0;
    const double step = r / 4.0;
    // Centre of the last 4:1 sample, in pixels. With L = 99 and r = 8 there are 50 samples 2
    // pixels apart, the last one at 49.5 x 2 - 0.5 = 98.5.
    const double pmax = (std::ceil(4.0 * (Ld + 1.0) / r) - 0.5) * step - 0.5;
    auto zonePixel = [&](int64_t distance) { return edge == 0u ? distance : L - distance; };
    for (int t = kFirstTap; t < kFirstTap + kTaps; ++t) {
        double x = X - r / 8.0 + t * step;
        // Samples before the first and after the last 4:1 sample repeat the edge sample.
        if (x < -0.5) {
            // Moving by whole steps keeps the tap's phase on the sample grid.
            x += std::ceil((-0.5 - x) / step) * step;
        } else if (x > pmax) {
            x -= std::ceil((x - pmax) / step) * step;
        }
        const double h = std::floor(x);
        double c[4];
        const uint32_t m = kLuma ? getCoeffs(x - h, luts, c, DSX_INTERP_FILTER_WIDTH_TABLE)
                                 : getCoeffs(x - h, luts, c, DSX_INTERP_FILTER_WIDTH_LINEAR);
        const int64_t firstPixel = static_cast<int64_t>(h) + 1 - static_cast<int64_t>(m / 2u);
        for (uint32_t k = 0; k < m; ++k) {
            const int64_t p = firstPixel + k;
            const double v = kernel[t - kFirstTap] * c[k];
            // A pixel further than H from the output has no place in the table and is dropped,
            // except when the output's centre lies outside the image at this edge: then the weight
            // goes to the edge pixel.
            if (std::fabs(X - static_cast<double>(p)) > H) {
                if ((edge == 0u && X < 0.0) || (edge == 1u && X > Ld)) {
                    w[0] += v;
                    total += v;
                }
                continue;
            }
            // Pixels beyond the edge fold onto the edge pixel.
            const int64_t q = edge == 0u ? std::max<int64_t>(p, 0) : L - std::min(p, L);
            total += v;
            if (q < static_cast<int64_t>(Z)) {
                w[q] += v;
            } else {
                // Counted in the total but kept out of the zone, because the hardware reads these
                // pixels from the kernel table.
                beyond += v;
            }
        }
    }
    // The share of unity the hardware takes from the kernel table (interior pixels).
    double e = 0.0;
    // The walk starts just behind the zone; 2 x ceil(H) more pixels cover the whole support of an
    // output that still touches the zone.
    const int64_t reach = static_cast<int64_t>(Z) + 2 * static_cast<int64_t>(std::ceil(H));
    for (int64_t d = Z; d <= reach; ++d) {
        const double pixel = static_cast<double>(zonePixel(d));
        if (std::fabs(X - pixel) <= H) {
            e += IpDSxModuleV10GetWeight(words, fine, ZeRurSaturateCast<int64_t>((X - pixel) * kOne + 0.5)) / 2048.0;
        }
    }
    bool marked[Z] = {};
    uint32_t n = 0;
    double mx = -INFINITY;
    double mn = INFINITY;
    for (uint32_t q = 0; q < Z; ++q) {
        if (w[q] == 0.0) continue;
        marked[q] = true;
        ++n;
        mx = std::max(mx, w[q]);
        mn = std::min(mn, w[q]);
    }
    // The taps left nothing in the zone, yet the kernel table does not supply all of unity. The
    // zone pixels within reach are marked so that they share the rest evenly.
    if (n == 0u && e != 1.0) {
        for (uint32_t q = 0; q < Z; ++q) {
            if (std::fabs(X - static_cast<double>(zonePixel(q))) <= H) {
                marked[q] = true;
                ++n;
            }
        }
        mn = 0.0;
        mx = 1.0;
    }
    if (n == 0u) return;
    if (total == 0.0) {
        ZERUR_LOG_ERROR("sum is equal to 0");
        return;
    }
    // D is what the taps put into the zone, E what the zone has to add up to beside the kernel
    // table's share.
    const double D = total - beyond;
    const double E = (1.0 - e) * 1024.0;
    double g = 1024.0 / total;
    // Lowers g until no marked entry u + g x w can leave the range -2047 to 2047; the largest and
    // smallest entries decide.
    for (const double extreme : {n * mx, n * mn}) {
        if (D < extreme) g = std::min(g, (2047.0 * n - E) / (extreme - D));
        if (D > extreme) g = std::min(g, (2047.0 * n + E) / (D - extreme));
    }
    // Whatever g became, this offset makes the marked entries sum to E. With n = 2, entries 300
    // and 100, E = 500 and g = 1, u is 50 and the results are 350 and 150.
    const double u = (E - D * g) / n;
    for (uint32_t q = 0; q < Z; ++q) w[q] = (marked[q] ? u : 0.0) + g * w[q];
}

}  // namespace

template <uint32_t W, uint32_t Z>
uint32_t initScalerPaddingWeights1d(uint32_t start, double r, int64_t last, const double* kernel,
                                    const ZeRurDsxInterpolationLuts& luts, const uint64_t* words, double* buffDbl,
                                    int32_t* first, int32_t* lastEdge) {
    constexpr uint32_t kTaps = Z == 6u ? DSX_LUMA_TAPS : DSX_CHROMA_TAPS;
    for (uint32_t i = 0; i < W * Z; ++i) first[i] = lastEdge[i] = 0;
    const int64_t S = start;
    const int64_t b = ZeRurSaturateCast<int64_t>(r * kOne);
    // A ratio below one step has no outputs to place (and would divide by zero).
    if (b <= 0) {
        ZERUR_LOG_ASSERTION("ratio > 0");
        return NC_LIB_GENERAL_ERROR;
    }
    // Half the support of an output: W / 2 output steps, capped at kTaps pixels.
    const int64_t c = std::min(b * W / 2, static_cast<int64_t>(kTaps) * kOne);
    const double H = static_cast<double>(c) / kOne;
    const uint32_t fine = b < DSX_FINE_RATIO_LIMIT ? 1u : 0u;

    for (uint32_t edge = 0; edge < 2u; ++edge) {
        int64_t kFirst;
        int64_t kLast;
        if (edge == 0u) {
            // Outputs whose support touches the zone. The index may be negative here; such outputs
            // are left out when the table is filled.
            kFirst = CeilDiv(-c - S, b);
            kLast = ((static_cast<int64_t>(Z) - 1) * kOne + c - S) / b;
        } else {
            kFirst = CeilDiv((last - (static_cast<int64_t>(Z) - 1)) * kOne - c - S, b);
            kLast = (last * kOne + c - S) / b;
        }
        const int64_t n = kLast - kFirst + 1;
        // A negative count becomes huge in the cast and is refused too. The buffer holds 64
        // outputs of 6 pixels or 96 of 4.
        if (static_cast<uint32_t>(Z * n) > kBufferDoubles) {
            if (edge == 0u) {
                ZERUR_LOG_ASSERTION("(uint32_t)padWeightsSize <= ZERUR_ARRAYSIZE(DSX_ProcessZeRurBuffer::buffDbl)");
            } else {
                ZERUR_LOG_ASSERTION("(uint32_t)padWeightsSize <= ZERUR_ARRAYSIZE(DSX_ProcessZeRurBuffer::buffDbl)");
            }
            return NC_LIB_GENERAL_ERROR;
        }
        for (int64_t k = kFirst; k <= kLast; ++k) {
            const double X = static_cast<double>(S + k * b) / kOne;
            getPaddingWeightsForCombinedScaling<Z>(X, last, edge, r, kernel, luts, words, fine, H,
                                                   buffDbl + Z * (k - kFirst));
        }
        // buffDbl is used again for the other edge, so its rows must reach this edge's table
        // before the loop goes on.
        int32_t* table = edge == 0u ? first : lastEdge;
        for (uint32_t q = 0; q < Z; ++q) {
            const int64_t pixel = edge == 0u ? static_cast<int64_t>(q) : last - q;
            // Column 0 of a pixel is the first output that reaches it. ValidatePaddingWeights
            // derives the same start, and the two must stay alike.
            const int64_t m = CeilDiv(pixel * kOne - S - c, b);
            const int64_t o = (edge == 0u ? std::max<int64_t>(m, 0) : m) - kFirst;
            for (uint32_t j = 0; j < W; ++j) {
                if (o + j < 0 || o + j >= n) continue;
                // Doubling moves from 1024 as unity to the 2048 of the kernel table.
                table[q * W + j] = RoundWeight(2.0 * buffDbl[Z * (o + j) + q]);
            }
        }
    }
    return NC_LIB_SUCCESS;
}
template uint32_t initScalerPaddingWeights1d<4u, 6u>(uint32_t, double, int64_t, const double*,
                                                     const ZeRurDsxInterpolationLuts&, const uint64_t*, double*,
                                                     int32_t*, int32_t*);
template uint32_t initScalerPaddingWeights1d<2u, 4u>(uint32_t, double, int64_t, const double*,
                                                     const ZeRurDsxInterpolationLuts&, const uint64_t*, double*,
                                                     int32_t*, int32_t*);

bool ValidatePaddingWeights(uint32_t edge, const int32_t* table, const uint64_t* words, uint32_t start,
                            uint32_t ratio, uint32_t inSize, uint32_t outSize, uint32_t taps, uint32_t columns,
                            uint32_t zone) {
    // A zero ratio would divide by zero.
    if (ratio == 0u) {
        ZERUR_LOG_ASSERTION("ratio > 0");
        return false;
    }
    const int64_t S = start;
    const int64_t R = ratio;
    int64_t half = (R * columns) >> 1;
    uint32_t fine = 1u;
    if (R >= DSX_FINE_RATIO_LIMIT) {
        half = std::min(half, static_cast<int64_t>(taps) * kOne);
        fine = 0u;
    }
    const int64_t mg = CeilDiv(half, kOne);
    // The zone plus twice the margin covers the pixels that an output touching the zone can reach.
    const int64_t span = zone + 2 * mg;
    const int64_t in = inSize;
    int64_t iFirst;
    int64_t iLast;
    int64_t pFirst;
    if (edge == 0u) {
        iFirst = 0;
        iLast = FloorDiv((static_cast<int64_t>(zone) - 1) * kOne + half - S, R);
        pFirst = 0;
    } else {
        iFirst = CeilDiv((in - zone) * kOne - half - S, R);
        iLast = std::min(static_cast<int64_t>(outSize) - 1, FloorDiv((in - 1) * kOne + half - S, R));
        pFirst = in - span;
    }
    for (int64_t i = iFirst; i <= iLast; ++i) {
        const int64_t t = S + i * R;
        // 64 bits: a table entry of the record can be any 32-bit value; the check below stops the
        // sum before it grows further. Printed as the 32-bit sum it stands for.
        int64_t sum = 0;
        for (int64_t p = pFirst; p < pFirst + span; ++p) {
            const int64_t offset = p * kOne - t;
            if (offset < -half || offset > half) continue;
            const int64_t distance = edge == 0u ? p : in - 1 - p;
            if (distance >= 0 && distance < static_cast<int64_t>(zone)) {
                int64_t C = CeilDiv(p * kOne - S - half, R);
                if (edge == 0u) C = std::max<int64_t>(C, 0);
                const int64_t column = i - C;
                // A zone pixel without a column for this output adds nothing.
                if (column < 0 || column >= static_cast<int64_t>(columns)) continue;
                sum += table[distance * columns + column];
            } else {
                sum += IpDSxModuleV10GetWeight(words, fine, offset);
            }
            if (std::llabs(sum) > 4095) {
                ZERUR_LOG_ERROR("[DSX] Incorrect padding weights configuration - intermediate |sum| >= 4096 (%d)",
                                static_cast<int32_t>(sum));
                return false;
            }
        }
        // Leaves room for the rounding of single entries: sums from 2044 to 2052 pass. If no
        // output falls in the range, the loop does not run and the table is accepted.
        if (std::llabs(sum - 2048) > 4) {
            ZERUR_LOG_ERROR("[DSX] Incorrect padding weights configuration: sum = %d (should be close to 2048)",
                            static_cast<int32_t>(sum));
            return false;
        }
    }
    return true;
}

}  // namespace DsxWeights
