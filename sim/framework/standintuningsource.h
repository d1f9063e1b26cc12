#pragma once
// The node's tuning records for a simulated stream: every camera and mode gets the stand-in
// algorithm's tuning record, and no lens-distortion grids.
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
