// Fuzz target: ZeRur's geometry planners over valid requests that the input mutates field by
// field (layout in testing/zerur/geometryprobe.h). A crash, a sanitizer report, a leaked block of
// the framework allocator, or a success whose result fails the probe's checks (non-finite values,
// regions outside their images, the unit's own validator refusing the result) stops the run.
// Checks whose rule is still open are notes and do not stop it. ZUB_PROBE_REPORT in the
// environment prints instead of stopping (testing/zerur/probekit.h): "1" to triage an input,
// "classes" for a campaign that lists each kind of finding once. The seeds and the stored corpus
// (fuzz/corpus/zerur_geometry) replay as a regular test (ZeRurPlannerCorpus).
//
// Local campaign (clang; seeds from zerur_fuzz_seeds --geometry):
//   cmake --preset fuzz && cmake --build build/fuzz --target zerur_geometry_fuzz zerur_fuzz_seeds
//   build/fuzz/fuzz/zerur_fuzz_seeds --geometry corpus-geometry/
//   ZUB_PROBE_REPORT=classes build/fuzz/fuzz/zerur_geometry_fuzz corpus-geometry/ fuzz/corpus/zerur_geometry \
//     -max_total_time=300 -jobs=2 -workers=2
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "platform/vexoalloc.h"
#include "testing/zerur/geometryprobe.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const int64_t before = Vexo::Alloc::Outstanding();
    zubtest::ProbeReport report;
    zubtest::ExerciseZeRurGeometry(data, size, report);
    zubtest::ProbeFuzzVerdict(report, data, size);
    // Every block of the framework allocator taken for this input is given back.
    if (Vexo::Alloc::Outstanding() != before) std::abort();
    return 0;
}
