// Fuzz target: the real set managers over untrusted tuning data. Each input is a flags byte,
// a tuning file, an update buffer and a short script (layout in testing/setmanagerprobe.h): the
// file is loaded into the tuning set manager with every generated module (or the bitml or the
// face-detection set manager), looked up through the typed accessors on the branches of its
// mode tree, read and written through text access along the member listings, driven by
// control values and live-tuning requests, then updated from the second buffer.
//
// Local campaign (clang; seeds from tuningfile_seeds --setmanager):
//   cmake --preset fuzz && cmake --build build/fuzz --target setmanager_fuzz tuningfile_seeds
//   build/fuzz/fuzz/tuningfile_seeds --setmanager corpus-sm/
//   build/fuzz/fuzz/setmanager_fuzz corpus-sm/ -max_total_time=240 -rss_limit_mb=4096 -timeout=10
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "platform/vexoalloc.h"
#include "testing/setmanagerprobe.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const int64_t before = Vexo::Alloc::Outstanding();
    zubtest::ExerciseSetManagers(data, size);
    // Every block of the framework allocator taken for this input is given back.
    if (Vexo::Alloc::Outstanding() != before) std::abort();
    return 0;
}
