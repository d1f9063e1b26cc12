/*
 * Turns a byte string into one mutated request and its outcome into messages. RunProbeEntry picks
 * an entry and a variant from the first two bytes and hands the rest of the stream to the entry's
 * run function, which can register fields with a Mutator, apply the mutations and call the checks.
 * The checks append to the ProbeReport passed along, and ProbeFuzzVerdict then prints it or
 * aborts. The stream is consumed front to back, so adding or moving a read changes what every
 * later byte of a stored input means.
 */
#include "testing/zerur/probekit.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <set>

namespace zubtest {
namespace {

// Copies the bits, since reading a uint32_t through a float pointer would break the aliasing
// rules.
float AsFloat(uint32_t bits) {
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

uint32_t AsBits(float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    return bits;
}

// The word after a mutation of `kind`: first the float readings, then the integer ones.
uint32_t Mutated(uint32_t word, uint8_t kind, ProbeInput& in) {
    const float f = AsFloat(word);
    // The modulo leaves 0 to 27, so default is kind 27 alone. A new case needs a larger
    // kProbeMutationKinds, which also changes what stored kind bytes select.
    switch (kind % kProbeMutationKinds) {
        case 0:
            return AsBits(std::numeric_limits<float>::quiet_NaN());
        case 1:
            return AsBits(std::numeric_limits<float>::infinity());
        case 2:
            return AsBits(-std::numeric_limits<float>::infinity());
        case 3:
            return AsBits(0.0f);
        case 4:
            return AsBits(-0.0f);
        case 5:
            return AsBits(1e30f);
        case 6:
            return AsBits(-1e30f);
        case 7:
            return AsBits(-1.0f);
        case 8:
            return AsBits(f + 1.0f);
        case 9:
            return AsBits(f - 1.0f);
        case 10:
            return AsBits(f * 2.0f);
        case 11:
            return AsBits(f * 0.5f);
        case 12:
            return AsBits(-f);
        case 13:
            return AsBits(f + 0.5f);
        case 14:
            // The smallest step upward: 1.0f (0x3F800000) becomes 0x3F800001, while a negative
            // value moves toward zero.
            return AsBits(std::nextafter(f, std::numeric_limits<float>::infinity()));
        case 15:
            return AsBits(1e-40f);  // a subnormal
        case 16:
            return 0u;
        case 17:
            return word + 1u;
        case 18:
            return word - 1u;
        case 19:
            return 0xFFFFFFFFu;
        case 20:
            return 0x80000000u;
        case 21:
            return 0x7FFFFFFFu;
        case 22:
            return word * 2u;
        case 23:
            return word / 2u;
        case 24:
            return 0u - word;
        case 25:
            // Sign-extends the byte before the unsigned add: 0xFE is -2, becomes 0xFFFFFFFE, and
            // the sum wraps to word - 2.
            return word + static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(in.U8())));
        case 26:
            // Moves the float in quarter steps, from -32 to +31.75; byte 0x03 adds 0.75.
            return AsBits(f + static_cast<float>(static_cast<int8_t>(in.U8())) * 0.25f);
        default:
            return in.U32();
    }
}

}  // namespace

// The registered objects must still be alive here, because the spans hold bare pointers into them.
void Mutator::Apply(ProbeInput& in) {
    const uint32_t count = in.U8() % (kProbeMaxMutations + 1u);
    if (m_spans.empty()) return;
    // Without the Done test, an exhausted input would go on reading zeros, and each remaining
    // mutation would hit word 0 of span 0 with kind 0. A mutation cut off halfway still runs, with
    // zeros for its absent bytes.
    for (uint32_t n = 0; n < count && !in.Done(); ++n) {
        // A span, then a word of it: a small record beside a large one is reached as often.
        const size_t span = in.U8() % m_spans.size();
        const Span& s = m_spans[span];
        // A span needs at least one word, or this divides by zero. A flag has one word, so its
        // index is always 0, but the two bytes are consumed all the same and the layout stays
        // uniform.
        const size_t at = in.U16() % s.words;
        const uint8_t kind = in.U8();
        if (s.flag) {
            *s.p = kind & 1u;
            m_report.mutations.push_back("span " + std::to_string(span) + " flag = " + std::to_string(kind & 1u));
            continue;
        }
        uint8_t* w = s.p + 4u * at;
        uint32_t word;
        std::memcpy(&word, w, sizeof word);
        const uint32_t old = word;
        word = Mutated(word, kind, in);
        std::memcpy(w, &word, sizeof word);
        char text[160];
        std::snprintf(text, sizeof text, "span %zu byte %zu: 0x%08x (%g) -> 0x%08x (%g)", span, 4u * at, old,
                      static_cast<double>(AsFloat(old)), word, static_cast<double>(AsFloat(word)));
        m_report.mutations.push_back(text);
    }
}

// Nine significant digits are enough to tell any two floats apart; 0.1f prints as 0.100000001.
std::string ProbeText(float value) {
    char text[48];
    std::snprintf(text, sizeof text, "%.9g", static_cast<double>(value));
    return text;
}

bool CheckFinite(ProbeReport& report, const std::string& what, float value) {
    if (std::isfinite(value)) return true;
    report.Finding(what + " is " + ProbeText(value));
    return false;
}

bool CheckFiniteArray(ProbeReport& report, const std::string& what, const float* values, size_t count) {
    size_t bad = 0u;
    size_t first = 0u;
    for (size_t k = 0; k < count; ++k) {
        // The count rises only for non-finite values, and its old value 0 marks the first: {1,
        // NaN, inf} gives bad = 2, first = 1.
        if (!std::isfinite(values[k]) && bad++ == 0u) first = k;
    }
    if (bad == 0u) return true;
    report.Finding(what + ": " + std::to_string(bad) + " non-finite values, the first [" + std::to_string(first) +
                   "] " + ProbeText(values[first]));
    return false;
}

namespace {

// One axis of a region in pixels of its image.
bool CheckAxis(ProbeReport& report, const std::string& what, const char* axis, float offset, float size, float image,
               RegionRule rule) {
    // Has to come before the comparisons: offset 0 with an infinite size would otherwise pass as
    // covering the image.
    if (!std::isfinite(offset) || !std::isfinite(size)) {
        report.Finding(what + " " + axis + ": offset " + ProbeText(offset) + " size " + ProbeText(size));
        return false;
    }
    constexpr float kCover = 0.01f;
    // Both values count pixels past an edge, negative when the region stops short of it. Offset -2
    // and size 104 in 100 give before = 2 and after = 2.
    const float before = -offset;
    const float after = offset + size - image;
    // Offset 50 with size -60 lies short of both edges and would pass as inside below. A zero size
    // is accepted.
    if (size < 0.0f) {
        report.Finding(what + " " + axis + ": negative size " + ProbeText(size));
        return false;
    }
    if (before < kProbePaddingPixels && after < kProbePaddingPixels) {
        // Inside, or past it by less than the padding on each side. A past-the-image region
        // around the whole image is still a covering one for the ICA input rule.
        const bool covering = before > kCover && after > kCover;
        if (!covering || rule == RegionRule::Inside || rule == RegionRule::InsideOrCover) return true;
    }
    // Looser than `covering` above: touching an edge is enough, so offset 0 and size 110 in 100
    // (before 0, after 10) covers.
    const bool covers = before >= -kCover && after >= -kCover;
    const std::string text = what + " " + axis + ": offset " + ProbeText(offset) + " size " + ProbeText(size) +
                             " in " + ProbeText(image);
    if (covers && rule == RegionRule::InsideOrCover) return true;
    // From at or before the image's start to at most the stride rounding short of its end; a
    // covering region is one of these.
    if (rule == RegionRule::Overhang && before >= -kCover && after >= -kProbeStridePixels) return true;
    if (covers && rule == RegionRule::IcaInputOpen) {
        report.Note(text + " (ICA input past its image)");
        return true;
    }
    report.Finding(text);
    return false;
}

}  // namespace

bool CheckPixelRegion(ProbeReport& report, const std::string& what, const ZeRurROI_t& roi, RegionRule rule) {
    // Only 0 x 0 means absent; an image with a single zero dimension is still checked.
    if (roi.imageSize.widthPixels == 0u && roi.imageSize.heightLines == 0u) return true;
    const bool x = CheckAxis(report, what, "x", roi.offset.x, roi.size.x, static_cast<float>(roi.imageSize.widthPixels),
                             rule);
    // The y axis is checked only after x passes, so a region yields at most one finding.
    const bool y = x && CheckAxis(report, what, "y", roi.offset.y, roi.size.y,
                                  static_cast<float>(roi.imageSize.heightLines), rule);
    return x && y;
}

bool CheckUnitRegion(ProbeReport& report, const std::string& what, const ZeRurRoi1x1& roi,
                     const ZeRurImageSize_t& image, RegionRule rule) {
    if (image.widthPixels == 0u && image.heightLines == 0u) return true;
    const float w = static_cast<float>(image.widthPixels);
    const float h = static_cast<float>(image.heightLines);
    // Scaling to pixels lets the pixel tolerances apply: in a width of 4000, offset 0.25 becomes
    // 1000, and 3 pixels are 0.00075 of the width.
    const ZeRurROI_t pixels = {image, {roi.offset.x * w, roi.offset.y * h}, {roi.size.x * w, roi.size.y * h}};
    // Tests the fractions themselves, so the message shows the values as returned. A finite
    // fraction that overflows in the scaling is caught later by CheckAxis.
    if (!std::isfinite(roi.offset.x) || !std::isfinite(roi.offset.y) || !std::isfinite(roi.size.x) ||
        !std::isfinite(roi.size.y)) {
        report.Finding(what + ": offset " + ProbeText(roi.offset.x) + "," + ProbeText(roi.offset.y) + " size " +
                       ProbeText(roi.size.x) + "," + ProbeText(roi.size.y));
        return false;
    }
    return CheckPixelRegion(report, what, pixels, rule);
}

void CheckValidator(ProbeReport& report, const std::string& validator, bool passed) {
    if (!passed) report.Finding(validator + " refuses the result");
}

void RunProbeEntry(const ProbeEntry* entries, size_t count, const uint8_t* data, size_t size, ProbeReport& report,
                   void (*prepare)()) {
    ProbeInput in(data, size);
    // Both the entry count and the entry's variants must be non-zero, as each is a divisor.
    const ProbeEntry& e = entries[in.U8() % count];
    const uint8_t variant = in.U8() % e.variants;
    // Saved before `prepare`, so changes made by it or by the entry do not leak into the next
    // input.
    const uint32_t version = ZeRurChipInfo::s_zorvaVersion;
    const uint32_t capabilities = ZeRurChipInfo::s_capabilities;
    if (prepare != nullptr) prepare();
    // Set before the run, because Finding and Note copy this prefix into each message as it is
    // added.
    report.entry = std::string(e.name) + " variant " + std::to_string(variant);
    e.run(variant, in, report);
    ZeRurChipInfo::s_zorvaVersion = version;
    ZeRurChipInfo::s_capabilities = capabilities;
}

std::vector<std::vector<uint8_t>> ProbeEntrySeeds(const ProbeEntry* entries, size_t count) {
    std::vector<std::vector<uint8_t>> seeds;
    for (size_t e = 0; e < count; ++e) {
        // The trailing 0 is read as the mutation count when the entry goes straight to
        // Mutator::Apply, leaving the baseline unchanged.
        for (uint8_t v = 0; v < entries[e].variants; ++v) seeds.push_back({static_cast<uint8_t>(e), v, 0u});
    }
    return seeds;
}

namespace {

// Prints each message whose text (numbers left out) was not printed before, with the input in
// hex when `withInput`.
void PrintNewKinds(const std::vector<std::string>& messages, const char* label, const uint8_t* data, size_t size,
                   bool withInput) {
    // Kept for the life of the process, so a kind is new only once across all inputs.
    static std::set<std::string> seen;
    for (const std::string& message : messages) {
        // Starting with the label keeps notes and findings apart and makes kind.back() valid for
        // the first character.
        std::string kind = label;
        for (const char c : message) {
            const bool digit = std::isdigit(static_cast<unsigned char>(c)) != 0;
            // A run of digits collapses to one '#': "size 12.50 in 640" becomes "size #.# in #".
            // Signs, "nan" and "inf" stay, so those remain separate kinds.
            if (!digit || kind.back() != '#') kind.push_back(digit ? '#' : c);
        }
        if (!seen.insert(kind).second) continue;
        std::fprintf(stderr, "%s %s\n", label, message.c_str());
        if (!withInput) continue;
        std::string hex;
        char byte[4];
        for (size_t k = 0; k < size; ++k) {
            std::snprintf(byte, sizeof byte, "%02x", data[k]);
            hex += byte;
        }
        std::fprintf(stderr, "  input %s\n", hex.c_str());
    }
}

}  // namespace

void ProbeFuzzVerdict(const ProbeReport& report, const uint8_t* data, size_t size) {
    // Read once, at the first call; later changes to the environment have no effect.
    static const char* const mode = std::getenv("ZUB_PROBE_REPORT");
    if (mode == nullptr) {
        // Checks whose rule is open are logged (each kind once) and do not stop the run.
        PrintNewKinds(report.notes, "NOTE", data, size, false);
        for (const std::string& f : report.findings) std::fprintf(stderr, "FINDING %s\n", f.c_str());
        if (!report.findings.empty()) std::abort();
        return;
    }
    // Any value other than "classes" lands here, even an empty one.
    if (std::strcmp(mode, "classes") != 0) {
        for (const std::string& f : report.findings) std::fprintf(stderr, "FINDING %s\n", f.c_str());
        for (const std::string& n : report.notes) std::fprintf(stderr, "NOTE %s\n", n.c_str());
        for (const std::string& n : report.mutations) std::fprintf(stderr, "MUTATION %s\n", n.c_str());
        return;
    }
    // Notes are not printed in this mode.
    PrintNewKinds(report.findings, "FINDING", data, size, true);
}

}  // namespace zubtest
