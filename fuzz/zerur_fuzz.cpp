// Fuzz target: ZeRur's exported entry points over records built from the input (layout in
// testing/zerur/zerurprobe.h). Every caller array is exactly its documented capacity, so a read
// or write past it stops the run; the claimed counts, sizes and flag bytes are fuzzed. Its
// corpus (fuzz/corpus/zerur) replays as a regular test (ZeRurFuzzCorpus).
//
// Local campaign (clang; seeds from zerur_fuzz_seeds):
//   cmake --preset fuzz && cmake --build build/fuzz --target zerur_fuzz zerur_fuzz_seeds
//   build/fuzz/fuzz/zerur_fuzz_seeds corpus-zerur/
//   build/fuzz/fuzz/zerur_fuzz corpus-zerur/ fuzz/corpus/zerur -max_total_time=300 -jobs=2 -workers=2
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "platform/vexoalloc.h"
#include "testing/zerur/zerurprobe.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const int64_t before = Vexo::Alloc::Outstanding();
    zubtest::ExerciseZeRur(data, size);
    // Every block of the framework allocator taken for this input is given back.
    if (Vexo::Alloc::Outstanding() != before) std::abort();
    return 0;
}
