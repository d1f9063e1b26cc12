#pragma once
// Shared pieces of the planner and calculator probes: the input as a stream of values, the
// field-wise mutation of a valid request, and the report of what a successful call returned.
//
// A probe builds a valid request (the baseline of the unit tests), registers the request's
// fields with a Mutator, and lets the input change some of them: every 4-byte word of a
// registered span can become a special float (NaN, infinities, zero, huge, negative), a changed
// value (off by one, doubled, halved, negated) or a raw word; a registered flag becomes 0 or 1.
// After a call that succeeds, the probe checks the result and writes what is wrong into the
// Report: a finding (a success the library should not give: non-finite values, regions outside
// their images beyond the stated tolerances, the unit's own validator refusing the result) or a
// note (a check whose rule is still open, logged and not counted as a finding).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "zerur/core/zerurtypes.h"

namespace zubtest {

// The input as a stream of values; reads past its end give 0.
class ProbeInput {
public:
    ProbeInput(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    bool Done() const { return m_pos >= m_size; }
    uint8_t U8() { return m_pos < m_size ? m_data[m_pos++] : 0u; }
    // Low part first; the reads are sequenced, so every compiler decodes an input alike (the
    // operands of | are evaluated in no fixed order).
    uint16_t U16() {
        const uint16_t low = U8();
        const uint16_t high = U8();
        return static_cast<uint16_t>(low | (high << 8));
    }
    uint32_t U32() {
        const uint32_t low = U16();
        const uint32_t high = U16();
        return low | (high << 16);
    }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_pos = 0u;
};

// Findings and notes of one input.
struct ProbeReport {
    std::vector<std::string> findings;
    std::vector<std::string> notes;
    // What the mutations changed (span, byte offset, old and new word), to describe an input.
    std::vector<std::string> mutations;
    // Context of the messages: the entry point and the variant of its request.
    std::string entry;

    void Finding(const std::string& what) { findings.push_back(entry + ": " + what); }
    void Note(const std::string& what) { notes.push_back(entry + ": " + what); }
};

// The most mutations one input applies to a request.
constexpr uint32_t kProbeMaxMutations = 6u;

// Fields of a request that the input may change.
class Mutator {
public:
    explicit Mutator(ProbeReport& report) : m_report(report) {}
    // Every 4-byte word of [p, p + bytes) (bytes a multiple of 4).
    void Words(void* p, size_t bytes) { m_spans.push_back({static_cast<uint8_t*>(p), bytes / 4u, false}); }
    template <typename T>
    void Record(T& record) {
        static_assert(sizeof(T) % 4u == 0u, "a record of whole words");
        Words(&record, sizeof record);
    }
    // A one-byte flag; it is only ever set to 0 or 1.
    void Flag(bool& flag) { m_spans.push_back({reinterpret_cast<uint8_t*>(&flag), 1u, true}); }

    // Reads up to kProbeMaxMutations mutations from the input and applies them: a count byte,
    // then per mutation a span byte, a word index (16 bits), a kind byte and, for some kinds, a
    // value.
    void Apply(ProbeInput& in);

private:
    struct Span {
        uint8_t* p;
        size_t words;
        bool flag;
    };
    ProbeReport& m_report;
    std::vector<Span> m_spans;
};

// Number of mutation kinds (the kind byte is taken modulo this).
constexpr uint8_t kProbeMutationKinds = 28u;

// ---------------------------------------------------------------------------------------------
// Checks of a result; each writes into the report what is wrong and answers true when nothing is.
// ---------------------------------------------------------------------------------------------
// How a pixel or normalised region may relate to its image.
enum class RegionRule {
    Inside,         // inside, within the padding tolerance (3 pixels per side)
    InsideOrCover,  // inside within the tolerance, or covering the whole image (an output region
                    // around a cropped buffer)
    IcaInput,       // an ICA input region: inside within the tolerance; covering the image is a
                    // finding
    IcaInputOpen,   // an ICA input region of the planners whose padding rule is still open:
                    // covering the image is a note
    Overhang,       // as InsideOrCover, or a full pass that writes a whole input (or sensor)
                    // around a field starting at the origin: the region starts at or before the
                    // image and ends at most the stride rounding (kProbeStridePixels) short of it
};

// Padding a region may have beyond its image on each side, in pixels of the image.
constexpr float kProbePaddingPixels = 3.0f;
// How far an IPE output image may reach past the field its full pass covers: the field rounded up
// to even steps of up to 16 pixels, after the field itself is fixed outward to that step.
constexpr float kProbeStridePixels = 48.0f;

bool CheckFinite(ProbeReport& report, const std::string& what, float value);
// Every float of the array is finite.
bool CheckFiniteArray(ProbeReport& report, const std::string& what, const float* values, size_t count);
// A pixel region with its image; a region of a 0 x 0 image is absent and not checked.
bool CheckPixelRegion(ProbeReport& report, const std::string& what, const ZeRurROI_t& roi, RegionRule rule);
// A region as fractions of `image`; a region of a 0 x 0 image is absent and not checked.
bool CheckUnitRegion(ProbeReport& report, const std::string& what, const ZeRurRoi1x1& roi,
                     const ZeRurImageSize_t& image, RegionRule rule);
// A status word: 1 (or true) from a validator is a pass.
void CheckValidator(ProbeReport& report, const std::string& validator, bool passed);

std::string ProbeText(float value);

// One entry point (or chain) of a probe: its baselines are `variants` requests, `run` builds
// baseline `variant`, applies the input's mutations, calls and checks.
struct ProbeEntry {
    const char* name;
    uint8_t variants;
    void (*run)(uint8_t variant, ProbeInput& in, ProbeReport& report);
};

// Runs one input over a probe's entries: an entry byte, a variant byte, then what the entry
// reads. The chip information is restored afterwards; `prepare` (may be null) runs first.
void RunProbeEntry(const ProbeEntry* entries, size_t count, const uint8_t* data, size_t size, ProbeReport& report,
                   void (*prepare)());
// Every entry with every baseline, unmutated.
std::vector<std::vector<uint8_t>> ProbeEntrySeeds(const ProbeEntry* entries, size_t count);

// What a fuzz target does with the report of one input, after the environment variable
// ZUB_PROBE_REPORT: unset, a finding stops the run (abort) and each kind of note is printed once;
// "1", the findings, notes and mutations are printed and the run goes on (to triage an input);
// "classes", each finding whose text (numbers left out) was not seen before is printed once
// with the input in hex, and the run goes on (a campaign that surveys every kind of finding).
void ProbeFuzzVerdict(const ProbeReport& report, const uint8_t* data, size_t size);

}  // namespace zubtest
