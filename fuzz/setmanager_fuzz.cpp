// Fuzz target: the real set managers over untrusted tuning data. Each input is a flags byte,
// a tuning file, an update buffer and a short script (layout in testing/setmanagerprobe.h): the
// file is loaded into the tuning set manager with every generated module (or the bitml or the
// face-detection or image-sensor set manager), looked up through the typed accessors on the
// branches of its mode tree, then read and written through text access along the member
// listings, driven by control values and live-tuning requests, or updated from the second
// buffer: one of these per input (below).
//
// The input starts with a source byte. Below kRawSource it and the next byte pick a module file
// of the seed set (every generated module, written by the test writer) as the file, the next
// file of the same set manager as the update, and the rest of the input is the flags byte and
// the script: small inputs whose mutations land on the text paths, values and control strings.
// From kRawSource on, the rest is the probe's whole layout, so that mutations reach the file's
// bytes.
//
// What an input runs: the load (from the buffer, or lazily from a file), the control values of
// its script set before the load, and typed lookups on the branches of the loaded mode tree,
// always; then one family of work (SetManagerProbeOptions::family) that the input picks: in the
// script form with the manager bits of its flags byte, in the raw form with the low two bits of
// the source byte. The families are the member walk of one module per branch (the script's W
// line picks it) with the mode texts; control and trigger values in text and list forms; the
// script's text commands, live-tuning requests and unloads; or the reload and updates the flags
// ask for, whose later rounds do the family the script's A line names. Every path of the probe
// stays reachable, one family per input.
//
// A tuning file goes to the probe's slim tuning set manager (a registry of the prototypes its
// loads ask for, lookups through the file's modules), except with a source byte from
// kWholeSource on, which builds the whole tuning set manager with its 757 prototypes, every
// typed accessor and update managers of its class.
//
// Speed (fuzz preset, seed corpus, 120 s, a busy 15-core machine): about 650 inputs per second
// (cov 30914, ft 78042), from about 100 (cov 30988, ft 77007) when every input ran every
// family. Building the whole manager and 758 lookups per branch for every input took most of
// the time at first (about 12 inputs per second), running every family on every input most of
// the rest. With one family per input about half of what remained was libFuzzer's entropic
// schedule keeping count of the tens of thousands of features one input reaches (with
// -entropic=1 about 330 inputs per second, cov 30748, ft 75057), so LLVMFuzzerInitialize turns
// it off unless the command line names -entropic.
//
// Local campaign (clang; seeds from tuningfile_seeds --setmanager):
//   cmake --preset fuzz && cmake --build build/fuzz --target setmanager_fuzz tuningfile_seeds
//   build/fuzz/fuzz/tuningfile_seeds --setmanager corpus-sm/
//   build/fuzz/fuzz/setmanager_fuzz corpus-sm/ -max_total_time=240 -rss_limit_mb=4096 -timeout=10
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "testing/recordseeds.h"
#include "platform/vexoalloc.h"
#include "testing/setmanagerprobe.h"

namespace {

constexpr uint8_t kRawSource = 0xF0;
constexpr uint8_t kWholeSource = 0xFC;  // and above
// The member walk reads an eighth of what the regression tests read per round: text access has
// its own target (textpath_fuzz), and a full walk of every module took most of an input's time.
constexpr int kTextDivisor = 8;

const std::vector<zubfuzz::SetManagerSeed>& Files() {
    static const std::vector<zubfuzz::SetManagerSeed> files = zubfuzz::ModuleFiles();
    return files;
}

// The probe input of a script-form input: the file that source and the next byte name, its
// update, the flags and the script.
std::vector<uint8_t> FromScript(uint8_t source, const uint8_t* data, size_t size) {
    const auto& files = Files();
    const size_t index = ((static_cast<size_t>(source) << 8) | (size > 0 ? data[0] : 0u)) % files.size();
    if (size > 0) {
        ++data;
        --size;
    }
    const zubfuzz::SetManagerSeed& file = files[index];
    const zubfuzz::SetManagerSeed& next = files[(index + 1) % files.size()];
    const uint8_t flags = static_cast<uint8_t>(((size > 0 ? data[0] : 0) & ~zubtest::SetManagerFlags::kManagerMask) |
                                               static_cast<uint8_t>(file.manager));
    const std::string script(reinterpret_cast<const char*>(data) + (size > 0 ? 1 : 0), size > 0 ? size - 1 : 0);
    return zubtest::MakeSetManagerInput(flags, file.bytes,
                                        next.manager == file.manager ? next.bytes : std::vector<uint8_t>(), script);
}

zubtest::SetManagerProbeOptions Options(bool whole, int family) {
    zubtest::SetManagerProbeOptions options;
    options.wholeTuningManager = whole;
    options.textDivisor = kTextDivisor;
    options.family = family % zubtest::ProbeFamily::kCount;
    return options;
}

}  // namespace

// Searches without the entropic power schedule unless the command line asks for it (see the top
// of this file); flags given on the command line come later and win.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    static std::vector<char*> args;
    static char entropic[] = "-entropic=0";
    if (*argc < 1) return 0;
    args.assign(*argv, *argv + *argc);
    args.insert(args.begin() + 1, entropic);
    args.push_back(nullptr);
    *argc += 1;
    *argv = args.data();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const int64_t before = Vexo::Alloc::Outstanding();
    if (data[0] >= kRawSource) {
        zubtest::ExerciseSetManagers(data + 1, size - 1, Options(data[0] >= kWholeSource, data[0]));
    } else {
        // The script form's flags byte: its manager bits (the file decides the manager) pick the
        // family.
        const int family = size > 2 ? data[2] & zubtest::SetManagerFlags::kManagerMask : 0;
        const std::vector<uint8_t> input = FromScript(data[0], data + 1, size - 1);
        zubtest::ExerciseSetManagers(input.data(), input.size(), Options(false, family));
    }
    // Every block of the framework allocator taken for this input is given back.
    if (Vexo::Alloc::Outstanding() != before) std::abort();
    return 0;
}
