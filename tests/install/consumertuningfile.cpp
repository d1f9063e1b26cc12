// Writes the tuning file of the install test's consumer: the default mode with one EIS 1.6 record
// (module version 1.6.0, a gyroscope rate of 417 Hz, everything else 0).
#include <memory>

#include "testing/tuningfilewriter.h"
#include "tuning/generated/eis_1_6_0.h"

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    zubtest::TuningFileWriter w;
    w.AddMode(0, 0, 0, 0);
    auto reserve = std::make_unique<eis_1_6_0::veldarium_eis16_reserveType>();
    reserve->top.gyro_frequency = 417;
    auto record = w.Record();
    record.I32(1).I32(6).I32(0).String("install test");  // module version, parameter revision
    record.Block(reserve.get(), sizeof *reserve);        // all 4-byte values: the memory image
    w.AddModule("eis16_sw", {1, 6, 0}, 0, record);
    return w.WriteToFile(argv[1]) ? 0 : 1;
}
