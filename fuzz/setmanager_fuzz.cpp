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
// loads ask for), except with the source byte kWholeSource, which builds the whole tuning set
// manager with its 757 prototypes, typed accessors and update managers: that construction, not
// the file, took most of an input's time (about 12 inputs per second).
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
constexpr uint8_t kWholeSource = 0xFF;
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

zubtest::SetManagerProbeOptions Options(bool whole) {
    zubtest::SetManagerProbeOptions options;
    options.wholeTuningManager = whole;
    options.textDivisor = kTextDivisor;
    return options;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const int64_t before = Vexo::Alloc::Outstanding();
    if (data[0] >= kRawSource) {
        zubtest::ExerciseSetManagers(data + 1, size - 1, Options(data[0] == kWholeSource));
    } else {
        const std::vector<uint8_t> input = FromScript(data[0], data + 1, size - 1);
        zubtest::ExerciseSetManagers(input.data(), input.size(), Options(false));
    }
    // Every block of the framework allocator taken for this input is given back.
    if (Vexo::Alloc::Outstanding() != before) std::abort();
    return 0;
}
