// Writes the tuning file of the install test's consumer: the default mode with one EIS 1.6 record
// (module version 1.6.0, a gyroscope rate of 417 Hz, everything else 0). With a byte count after
// the file name, only that many of its first bytes: a file cut short, which the consumer refuses.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "testing/tuningfilewriter.h"
#include "tuning/generated/eis_1_6_0.h"

int main(int argc, char** argv) {
    if (argc != 2 && argc != 3) return 2;
    zubtest::TuningFileWriter w;
    w.AddMode(0, 0, 0, 0);
    auto reserve = std::make_unique<eis_1_6_0::veldarium_eis16_reserveType>();
    reserve->top.gyro_frequency = 417;
    auto record = w.Record();
    record.I32(1).I32(6).I32(0).String("install test");  // module version, parameter revision
    record.Block(reserve.get(), sizeof *reserve);        // all 4-byte values: the memory image
    w.AddModule("eis16_sw", {1, 6, 0}, 0, record);
    if (argc == 2) return w.WriteToFile(argv[1]) ? 0 : 1;
    std::vector<uint8_t> bytes = w.Build();
    bytes.resize(std::min<size_t>(bytes.size(), std::strtoul(argv[2], nullptr, 10)));
    std::FILE* file = std::fopen(argv[1], "wb");
    if (file == nullptr) return 1;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && written ? 0 : 1;
}
