#pragma once
// A record source in place of the tuning set manager, for benchmarks and tests that steer the
// stand-in algorithm directly: every camera and mode gets the stand-in's tuning record, and no
// lens-distortion grids. Hosts that run as the framework does (the demo) hand the node a loaded
// set manager instead.
#include "node/eistuningaccess.h"
#include "sim/eisalgo/eisalgostandin.h"

namespace zubsim {

class StandInTuningSource final : public EisTuning::Source {
public:
    explicit StandInTuningSource(const EisStandInTuningRecord& record = MakeEisStandInTuning()) : m_record(record) {}
    EisStandInTuningRecord& Record() { return m_record; }

    const void* GetEisRecord(void*, EisTuning::EisVersion, const EisTuning::ModeLevel*, uint32_t) override {
        return &m_record;
    }
    const void* GetGridRecord(void*, EisTuning::GridSource, const EisTuning::ModeLevel*, uint32_t) override {
        return nullptr;
    }
    bool ReadGridView(EisTuning::GridSource, const void*, EisTuning::GridView*) override { return false; }

private:
    EisStandInTuningRecord m_record;
};

}  // namespace zubsim
