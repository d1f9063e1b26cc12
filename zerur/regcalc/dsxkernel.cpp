// DSX kernel weights: the ICA interpolation coefficients, the synthesis of the polyphase kernel of
// the cascade "4:1 down-scaler resampled by the interpolation filter", packing, reading and the
// hardware's kernel check.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "zerur/core/zerurconvert.h"
#include "zerur/core/zerurlog.h"
#include "zerur/regcalc/dsxweights.h"

// Turns the 4:1 taps and the interpolation tables into a symmetric table of signed 12-bit weights,
// and reads and checks that table. initScalerLutWeights samples the combined kernel as doubles in
// the caller's scratch buffer, averages the two halves, quantises phase by phase and packs only
// the entries from the centre outwards. KernelEntry and NextEntry undo the packing for
// IpDSxModuleV10GetWeight, which interpolates between neighbouring entries. ValidateKernelWeights
// works from the packed words alone, so it can check a table however it was filled. Nothing is
// kept between calls.
ZERUR_LOG_UNIT("zerur/regcalc/dsxkernel.cpp");

namespace DsxWeights {

namespace {

// Gives 192 entries for 6 taps and 96 for 3. At 32 samples per pixel they reach as many pixels as
// there are taps, at 64 samples only half as many.
constexpr uint32_t kEntriesPerTap = 32u;

// Plane constants of the synthesis: 4:1 taps, accumulator slots, the table's half size.
template <uint32_t Taps>
struct Plane;
template <>
struct Plane<6u> {
    static constexpr int kFirstTap = -3;  // 4:1 taps -3..4
    static constexpr int kTaps = 8;
    static constexpr int kSlots = 13;     // slot i is input pixel i - 5
    static constexpr int kSlotOrigin = 5;
    // Taps * 32 - 1, so a non-negative index into S is also the index of the packed entry.
    static constexpr int kHalf = 191;     // S[-191..191]
    static constexpr int kPhaseTaps = 7;  // quantisation taps l = -7..7
    static constexpr double kSupport = 2.0;  // half-width min(2r, 6)
};
template <>
struct Plane<3u> {
    static constexpr int kFirstTap = -1;
    static constexpr int kTaps = 4;
    static constexpr int kSlots = 7;
    static constexpr int kSlotOrigin = 2;
    static constexpr int kHalf = 95;
    static constexpr int kPhaseTaps = 4;
    static constexpr double kSupport = 1.0;
};

}  // namespace

// Writes three of the four weights for a phase in 1/32 pixel, 0 to 32 inclusive; the caller
// derives the fourth as 1 minus their sum.
void getCoeffsFromICALut(uint32_t phase, const ZeRurDsxInterpolationLuts& luts, float coeffs[3]) {
    int32_t c[3];
    if (phase == 0u) {
        c[0] = luts.lut0[0];
        c[1] = 4096 - 2 * luts.lut0[0];
        c[2] = luts.lut0[0];
    } else if (phase < 16u) {
        c[0] = luts.lut0[phase];
        c[1] = luts.lut1[phase];
        c[2] = luts.lut2[phase];
    } else if (phase == 16u) {
        // Index 0 of lut1 and lut2 is not needed by phase 0, which uses lut0 alone, so it holds
        // the midpoint phase.
        c[0] = luts.lut2[0];
        c[1] = luts.lut1[0];
        c[2] = luts.lut1[0];
    } else if (phase < 32u) {
        // The table is symmetric: phase p mirrors phase 32 - p.
        const uint32_t q = 32u - phase;
        // Mirroring swaps the outer weights, so the first one here is the untabulated fourth
        // weight of phase q. Phase 20, for example, is built from index 12.
        c[0] = 4096 - luts.lut0[q] - luts.lut1[q] - luts.lut2[q];
        c[1] = luts.lut2[q];
        c[2] = luts.lut1[q];
    } else {
        c[0] = 0;
        c[1] = luts.lut0[0];
        c[2] = 4096 - 2 * luts.lut0[0];
    }
    for (int k = 0; k < 3; ++k) coeffs[k] = static_cast<float>(c[k]) / 4096.0f;
}

// Returns how many weights were written, 2 or 4. In the linear case coeffs[2] and coeffs[3] stay
// untouched, so callers must stop at the returned count.
uint32_t getCoeffs(double x, const ZeRurDsxInterpolationLuts& luts, double coeffs[4], DSX_INTERP_FILTER_WIDTH width) {
    if (width == DSX_INTERP_FILTER_WIDTH_LINEAR || luts.yInterpolationType == 1u) {
        coeffs[0] = std::max(0.0, 1.0 - std::fabs(x));
        coeffs[1] = std::max(0.0, 1.0 - std::fabs(x - 1.0));
        return 2u;
    }
    const int32_t a = ZeRurSaturateCast<int32_t>(std::fma(x, 4096.0, 0.5));
    // A fraction just below 1 can round up to a whole pixel. The mask below would wrap it to phase
    // 0, one pixel off, so the weights of phase 32 are returned here.
    if (a >= 4096) {
        const double d = static_cast<double>(static_cast<float>(luts.lut0[0]) / 4096.0f);
        const double c = static_cast<double>(static_cast<float>(4096 - 2 * luts.lut0[0]) / 4096.0f);
        coeffs[0] = 1.0 - d - c - d;
        coeffs[1] = d;
        coeffs[2] = c;
        coeffs[3] = d;
        return 4u;
    }
    // The upper 5 bits select the phase and the lower 7 blend towards the next one: a = 1229 gives
    // p = 9 and f = 77/128.
    const uint32_t p = (static_cast<uint32_t>(a) >> 7) & 31u;
    const double f = static_cast<double>(a & 127) / 128.0;
    float lo[3];
    float hi[3];
    getCoeffsFromICALut(p, luts, lo);
    getCoeffsFromICALut(p + 1u, luts, hi);
    for (int k = 0; k < 3; ++k) coeffs[k] = static_cast<double>(lo[k]) + static_cast<double>(hi[k] - lo[k]) * f;
    coeffs[3] = 1.0 - coeffs[0] - coeffs[1] - coeffs[2];
    return 4u;
}

// Each word also carries a copy of the next word's first entry, so an odd entry and its successor
// can be read from one word. Entries must fit -2048..2047, because the mask drops higher bits.
template <uint32_t Taps>
void packKernalWights(const int32_t* entries, uint64_t* words) {
    constexpr uint32_t kWords = Taps * kEntriesPerTap / 2u;
    for (uint32_t k = 0; k < kWords; ++k) {
        const uint64_t e0 = static_cast<uint32_t>(entries[2u * k]) & 0xFFFu;
        const uint64_t e1 = static_cast<uint32_t>(entries[2u * k + 1u]) & 0xFFFu;
        // The last word holds two entries only.
        const uint64_t e2 = (k + 1u < kWords) ? (static_cast<uint32_t>(entries[2u * k + 2u]) & 0xFFFu) : 0u;
        words[k] = e0 | (e1 << 12) | (e2 << 24);
    }
}
template void packKernalWights<6u>(const int32_t*, uint64_t*);
template void packKernalWights<3u>(const int32_t*, uint64_t*);

// kernel holds P::kTaps values, buffDbl needs room for 2 * (kHalf + 1) doubles and words for Taps
// * 16 + 1 words, the last being the zero terminator.
template <uint32_t Taps>
void initScalerLutWeights(double r, const double* kernel, const ZeRurDsxInterpolationLuts& luts, double* buffDbl,
                          uint64_t* words) {
    using P = Plane<Taps>;
    const int N = ZeRurSaturateCast<int64_t>(r * DSX_FIXED_ONE) < DSX_FINE_RATIO_LIMIT ? 64 : 32;
    // The support in entries: luma at r = 2 with N = 32 gives min(4, 6) * 32 = 128.
    const int E = ZeRurSaturateCast<int32_t>(std::min(P::kSupport * r, static_cast<double>(Taps)) * N);
    // S[-kHalf..kHalf], stored from buffDbl[0].
    double* S = buffDbl + P::kHalf;
    std::fill(buffDbl, buffDbl + 2 * (P::kHalf + 1), 0.0);
    auto inTable = [&](int j) { return j > -E && j < E && j >= -P::kHalf && j <= P::kHalf; };

    // The continuous kernel, sampled at 1/N pixel: each 4:1 tap resampled at every phase offset.
    for (int phase = 0; phase < N; ++phase) {
        double acc[P::kSlots] = {};
        for (int t = P::kFirstTap; t < P::kFirstTap + P::kTaps; ++t) {
            // The tap centres lie at (t - 0.5) * r / 4, symmetric about zero, which is why the tap
            // range has one more positive than negative index.
            const double x = static_cast<double>(phase) / N - r / 8.0 + t * r / 4.0;
            const double h = std::floor(x);
            double c[4];
            const uint32_t m = (Taps == DSX_LUMA_TAPS)
                                   ? getCoeffs(x - h, luts, c, DSX_INTERP_FILTER_WIDTH_TABLE)
                                   : getCoeffs(x - h, luts, c, DSX_INTERP_FILTER_WIDTH_LINEAR);
            // Two weights start at pixel h, four at h - 1, so the fraction always falls between
            // the middle pair.
            const int firstPixel = static_cast<int>(h) + 1 - static_cast<int>(m / 2u);
            for (uint32_t k = 0; k < m; ++k) {
                const int slot = firstPixel + static_cast<int>(k) + P::kSlotOrigin;
                if (slot >= 0 && slot < P::kSlots) acc[slot] += kernel[t - P::kFirstTap] * c[k];
            }
        }
        for (int i = 0; i < P::kSlots; ++i) {
            // Signed distance from the output position to the input pixel in 1/N: with N = 32,
            // phase 8 and pixel 1 give 24. Each phase fills its own residue class, so no sample is
            // written twice.
            const int j = (i - P::kSlotOrigin) * N - phase;
            if (inTable(j)) S[j] = acc[i];
        }
    }
    // Only the non-negative half is stored, so both halves must agree exactly. The loop is bounded
    // by E alone; with N = 64 that stays inside S for r up to 1.5.
    for (int k = 1; k < E; ++k) {
        const double mean = (S[k] + S[-k]) * 0.5;
        S[k] = mean;
        S[-k] = mean;
    }

    // Quantise phase by phase to 12-bit weights summing to 1024.
    int32_t Q[Taps * kEntriesPerTap] = {};
    for (int i = 0; i < N; ++i) {
        int taps[2 * P::kPhaseTaps + 1];
        int k = 0;
        int n = 0;
        double sum = 0.0;
        double mx = -INFINITY;
        double mn = INFINITY;
        for (int l = -P::kPhaseTaps; l <= P::kPhaseTaps; ++l) {
            const int j = i + l * N;
            if (!inTable(j)) continue;
            taps[k++] = j;
            if (S[j] != 0.0) ++n;
            sum += S[j];
            mx = std::max(mx, S[j]);
            mn = std::min(mn, S[j]);
        }
        double g = 1.0;
        double centreOffset = 0.0;  // at j = 0 only
        double tapOffset = 0.0;     // at every non-zero tap
        double uniform = 0.0;       // every tap, when the phase is all zero
        if (n == 0) {
            ZERUR_LOG_ERROR("Unreasonable ICA_OPG/DS4 configuration");
            if (k > 0) uniform = static_cast<double>(1024u / static_cast<uint32_t>(k));
        } else if (i == 0 && S[0] >= mx && sum > 0.0) {
            g = std::min(1024.0 / sum, 2040.0 / std::max(mx, -mn));
            if (S[0] > sum) g = std::min(g, 1016.0 / (S[0] - sum));
            if (S[0] < sum) g = std::min(g, 3064.0 / (sum - S[0]));
            centreOffset = 1024.0 - sum * g;
        } else {
            // Here the correction is spread evenly over the n non-zero taps. The caps solve
            // extreme * g + tapOffset within -2040..2040 for the largest and smallest tap; a sum
            // that is not positive cannot be normalised by scaling, so the offset supplies the
            // total.
            g = sum > 0.0 ? 1024.0 / sum : 1024.0;
            for (const double extreme : {n * mx, n * mn}) {
                if (extreme > sum) g = std::min(g, (2040.0 * n - 1024.0) / (extreme - sum));
                if (extreme < sum) g = std::min(g, (2040.0 * n + 1024.0) / (sum - extreme));
            }
            tapOffset = (1024.0 - sum * g) / n;
        }
        int32_t total = 0;
        for (int t = 0; t < k; ++t) {
            const int j = taps[t];
            double offset = uniform;
            if (j == 0) offset += centreOffset;
            if (S[j] != 0.0) offset += tapOffset;
            const int32_t weight = ZeRurSaturateCast<int32_t>(std::floor(S[j] * g + offset + 0.5));
            total += weight;
            // Negative taps count towards the total but are stored by the mirror phase N - i.
            if (j >= 0) Q[j] = weight;
        }
        // The remainder: phase 0 all at the centre, every other phase half at its own first tap
        // (the mirror phase adds the other half through the symmetric table).
        const int32_t u = 1024 - total;
        if (i == 0) {
            Q[0] += u;
        } else {
            // The division truncates, so an odd remainder leaves the phase one off 1024: u = 3
            // adds 1 twice and yields 1023. ValidateKernelWeights tolerates exactly this.
            Q[i] += u / 2;
        }
    }
    packKernalWights<Taps>(Q, words);
    // A read at the entry just past the table lands on this word and yields zero.
    words[Taps * kEntriesPerTap / 2u] = 0u;
}
template void initScalerLutWeights<6u>(double, const double*, const ZeRurDsxInterpolationLuts&, double*, uint64_t*);
template void initScalerLutWeights<3u>(double, const double*, const ZeRurDsxInterpolationLuts&, double*, uint64_t*);

int32_t KernelEntry(const uint64_t* words, uint32_t e) {
    uint64_t word;
    std::memcpy(&word, reinterpret_cast<const unsigned char*>(words) + (e / 2u) * sizeof(uint64_t), sizeof(word));
    const uint32_t field = static_cast<uint32_t>(word >> ((e & 1u) * 12u)) & 0xFFFu;
    // Sign extension of 12 bits: 0xFFD becomes 0x7FD - 0x800 = -3.
    return static_cast<int32_t>((field ^ 0x800u)) - 0x800;
}

// Entry e + 1 as read together with entry e: from the same word.
static int32_t NextEntry(const uint64_t* words, uint32_t e) {
    uint64_t word;
    std::memcpy(&word, reinterpret_cast<const unsigned char*>(words) + (e / 2u) * sizeof(uint64_t), sizeof(word));
    // For odd e this reads bits 24 to 35, the duplicated entry. After the last table entry it is
    // zero, so interpolation fades out there.
    const uint32_t field = static_cast<uint32_t>(word >> ((e & 1u) * 12u + 12u)) & 0xFFFu;
    return static_cast<int32_t>((field ^ 0x800u)) - 0x800;
}

// d is a distance in 1/2^17 pixel, and fine is 1 for a table with 64 samples per pixel, otherwise
// 0. The sign of d is irrelevant by symmetry; its magnitude must not pass the terminator word.
int32_t IpDSxModuleV10GetWeight(const uint64_t* words, uint32_t fine, int64_t d) {
    const uint32_t s = 12u - fine;
    const int64_t b = d < 0 ? -d : d;
    const uint32_t e = static_cast<uint32_t>(b >> s);
    const int32_t q = static_cast<int32_t>(b & ((int64_t{1} << s) - 1));
    const int32_t lo = KernelEntry(words, e);
    const int32_t hi = NextEntry(words, e);
    // v carries s fraction bits and the final shift removes only s - 1, so the result is twice the
    // weight: an entry of 1024 returns 2048.
    const int32_t v = lo * (1 << s) + (hi - lo) * q;
    // Halves away from zero, with an arithmetic shift.
    return (v + (1 << (s - 2u)) - (v < 0 ? 1 : 0)) >> (s - 1u);
}

bool ValidateKernelWeights(const uint64_t* words, int32_t scaleRatio, uint32_t taps, uint32_t width) {
    // A ratio that is not positive would place the zero tail before the table.
    if (scaleRatio <= 0) {
        ZERUR_LOG_ASSERTION("scaleRatio > 0");
        return false;
    }
    const bool fine = scaleRatio < static_cast<int32_t>(DSX_FINE_RATIO_LIMIT);
    const int32_t N = fine ? 64 : 32;
    const uint32_t s = fine ? 11u : 12u;
    const int32_t entries = static_cast<int32_t>(kEntriesPerTap * taps);
    const int64_t reach = std::min((static_cast<int64_t>(scaleRatio) * width) >> 1, static_cast<int64_t>(taps) << 17);
    // The entry exactly on the support edge may be non-zero. A reach of 4 pixels with s = 12 gives
    // 128, so the zero tail starts at 129.
    const int32_t i0 = static_cast<int32_t>(reach >> s) + 1;
    for (int32_t e = i0; e < entries; ++e) {
        if (KernelEntry(words, static_cast<uint32_t>(e)) != 0) {
            ZERUR_LOG_ERROR("[DSX] ERROR in kernel weights configuration - entry %d is non-null", e);
            return false;
        }
    }
    for (int32_t j = 0; j + 1 < entries; ++j) {
        const int32_t cur = KernelEntry(words, static_cast<uint32_t>(j));
        const int32_t next = KernelEntry(words, static_cast<uint32_t>(j + 1));
        if (std::abs(next - cur) > 2047) {
            ZERUR_LOG_ERROR("[DSX] ERROR in kernel weights configuration - |nextEntry (%d) - curEntry (%d)| >= 2048, "
                            "lutIdx %d",
                            next, cur, j);
            return false;
        }
    }
    const int32_t t = static_cast<int32_t>(taps);
    for (int32_t j = 0; j < N; ++j) {
        int32_t sum = 0;
        for (int32_t k = -t; k <= t; ++k) {
            const int32_t idx = std::abs(k * N + j);
            if (idx >= entries) continue;
            sum += KernelEntry(words, static_cast<uint32_t>(idx));
            // The running sum is tested after each tap, in order, so a phase can fail here even if
            // its final sum would be 1024.
            if (sum > 2047 || sum < -1023) {
                ZERUR_LOG_ERROR("[DSX] ERROR in kernel weights configuration - intermediate sum >= 2048 or <= -1024 (%d)",
                                sum);
                return false;
            }
        }
        if (std::abs(sum - 1024) > 1) {
            ZERUR_LOG_ERROR("[DSX] ERROR in kernel weights configuration - sum = %d for phase %d (should be close to 1024)",
                            sum, j);
            return false;
        }
    }
    return true;
}

}  // namespace DsxWeights
