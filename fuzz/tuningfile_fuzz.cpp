// Feeds arbitrary bytes to the buffer-mode parse of a tuning file. Each input is parsed as it
// is (which exercises the CRC check) and once more with a correct CRC trailer, so that mutations
// reach the header, section table, module and data tables and the record readers.
//
// Local campaign (clang):
//   CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
//     -DZUB_BUILD_FUZZ=ON -DZUB_BUILD_TESTS=OFF -DZUB_BUILD_BENCH=OFF
//   cmake --build build-fuzz --target tuningfile_fuzz tuningfile_seeds
//   build-fuzz/fuzz/tuningfile_seeds corpus/ && build-fuzz/fuzz/tuningfile_fuzz corpus/ -max_total_time=300
#include <cstddef>
#include <cstdint>
#include <vector>

#include "testing/tuningfileprobe.h"
#include "tuning/parser/crc32.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zubtest::ParseTuningBuffer(data, size);
    if (size > 4) {
        std::vector<uint8_t> fixed(data, data + size);
        const uint32_t crc = ParameterCrc32::Compute(fixed.data(), size - 4);
        for (int i = 0; i < 4; ++i) fixed[size - 4 + i] = static_cast<uint8_t>(crc >> (8 * i));
        zubtest::ParseTuningBuffer(fixed.data(), fixed.size());
    }
    return 0;
}
