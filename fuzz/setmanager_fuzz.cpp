// Fuzz target: the real set managers over untrusted tuning data. Each input is a flags byte,
// a tuning file, an update buffer and a short script (layout in testing/setmanagerprobe.h): the
// file is loaded into the tuning set manager with every generated module (or the bitml or the
// face-detection set manager), looked up through the typed accessors on the branches of its
// mode tree, read and written through text access along the member listings, driven by
// control values and live-tuning requests, then updated from the second buffer.
//
// The input starts with a source byte. Below kRawSource it and the next byte pick a module file
// of the seed set (every generated module, written by the test writer) as the file, the next
// file of the same set manager as the update, and the rest of the input is the flags byte and
// the script: small inputs whose mutations land on the text paths, values and control strings.
// From kRawSource on, the rest is the probe's whole layout, so that mutations reach the file's
// bytes.
//
// A tuning file goes to the probe's slim tuning set manager (a registry of the prototypes its
// loads ask for, lookups through the file's modules), except with the source byte kWholeSource,
// which builds the whole tuning set manager with its 757 prototypes, every typed accessor and
// update managers of its class: making those and 758 lookups per branch for every input, not
// the file, took most of the time (about 12 inputs per second; now 120 to 170). What remains is
// mostly libFuzzer's bookkeeping of the many features one input reaches (-entropic=0 gives about
// half as much again) and the sanitizers.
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

#include "fuzz/recordseeds.h"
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

// Search without the entropic power schedule unless the command line asks for it: one input
// reaches tens of thousands of features, and the schedule's bookkeeping of them took about
// three quarters of the time of a run (about 150 inputs per second with it, 450 without).
// Flags given on the command line come later and win.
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
