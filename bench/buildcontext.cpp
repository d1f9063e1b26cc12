// Every benchmark's context names this project's build, in the lines above its table. Google
// Benchmark warns there "Library was built as DEBUG" when its own library was built so, as the
// distribution's package is: the warning is about that library, and this line says which build
// the figures are of.
#include <benchmark/benchmark.h>

namespace {

const bool kBuildNamed = [] {
    benchmark::AddCustomContext("zubcam build", ZUB_BUILD_INFO " (a \"Library was built as DEBUG\" warning is "
                                                               "about the installed Google Benchmark library)");
    return true;
}();

}  // namespace
