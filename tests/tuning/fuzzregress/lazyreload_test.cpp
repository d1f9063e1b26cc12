// Lookups in lazy file mode that reload a file whose module cannot be read: records the caller
// obtained before the lookup stay alive through it, and a previous record given back to it is
// never touched after a reload destroyed it. Found by the set-manager fuzz target.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <unistd.h>

#include "testing/allocguard.h"
#include "testing/logcapture.h"
#include "testing/scratchdir.h"
#include "testing/setmanagerprobe.h"
#include "testing/tuningfilewriter.h"
#include "tuning/generated/allmodules.h"
#include "tuning/livetuning/parameterlirvakworker.h"
#include "tuning/parser/parametermodule.h"
#include "tuning/registry/tuningsetmanager.h"

namespace {

using Versions11 = versions00011_1_0_0::veldarium_versions00011TypeClass;

// The tuning set manager without a live-tuning server (its worker never started), logging
// its reloads.
class QuietManager : public TuningSetManager {
public:
    QuietManager() {
        delete m_liveTuningWorker;
        m_liveTuningWorker = nullptr;
        m_logDebug = true;
    }
};

const TuningMode kRoot[] = {{0, 0, 0}};
const TuningMode kUsecase2[] = {{0, 0, 0}, {2, 2, 0}};

// Root: a readable "versions00011_sw"; Usecase 2: a "versions00004_sw" whose text points at a
// data entry the file lacks, so every load of that mode fails and the lookup reloads twice.
std::vector<uint8_t> UnreadableModeFile() {
    zubtest::TuningFileWriter w;
    w.AddMode(0, 0, 0, 0);
    w.AddMode(1, 2, 2, 0);
    auto good = w.Record();
    good.I32(11).I32(0).I32(0).String("rev").String("xsd");
    w.AddModule("versions00011_sw", {1, 0, 0}, 0, good);
    auto bad = w.Record();
    bad.I32(4).I32(0).I32(0).StringAt(3, 9999).String("xsd");
    w.AddModule("versions00004_sw", {1, 0, 0}, 1, bad);
    return w.Build();
}

class TempFile {
public:
    explicit TempFile(const std::vector<uint8_t>& bytes)
        : m_path(zubtest::ScratchPath("lazyreload.bin")) {
        EXPECT_TRUE(zubtest::TuningFileWriter::WriteBytes(m_path, bytes));
    }
    ~TempFile() { std::remove(m_path.c_str()); }
    const char* Path() const { return m_path.c_str(); }

private:
    std::string m_path;
};

TEST(FuzzRegressLazyReload, RecordsObtainedBeforeAReloadingLookupStayAliveThroughIt) {
    zubtest::AllocGuard guard;
    {
        TempFile file(UnreadableModeFile());
        QuietManager manager;
        ASSERT_TRUE(manager.LoadBinaryParameters(file.Path()));
        zubtest::LogCapture log;

        // Call 1: a record of the root.
        auto* first = manager.GetModule_versions00011_sw(kRoot, 1, nullptr);
        ASSERT_NE(first, nullptr);
        // Call 2 reloads twice: the first reload sets the record aside, the second must not
        // destroy it.
        EXPECT_EQ(manager.GetModule_versions00004_sw(kUsecase2, 2, nullptr), nullptr);
        EXPECT_GE(log.Count("Reloading binary file"), 2u) << log.Dump();
        EXPECT_EQ(first->module_version.major_revision, 11);

        // Call 3 gets that record back as its previous one and reloads again: the record is
        // given back before its reload destroys it.
        ParameterModule* held = static_cast<Versions11*>(first);
        EXPECT_EQ(manager.GetModule("versions00004_sw", kUsecase2, 2, held), nullptr);

        // The manager still answers from the reloaded file.
        auto* again = manager.GetModule_versions00011_sw(kRoot, 1, nullptr);
        ASSERT_NE(again, nullptr);
        EXPECT_EQ(again->module_version.major_revision, 11);
        manager.GetModule_versions00011_sw(kRoot, 1, again);
    }
    EXPECT_EQ(guard.Leaked(), 0);
}

// The same file through the fuzz harness: lazy load, lookups on every branch, text access and
// updates, with records held from one lookup to the next.
TEST(FuzzRegressLazyReload, HarnessRunsTheUnreadableModeFile) {
    zubtest::AllocGuard guard;
    namespace F = zubtest::SetManagerFlags;
    const std::vector<uint8_t> file = UnreadableModeFile();
    for (uint8_t flags : {uint8_t{F::kLazy}, uint8_t{F::kLazy | F::kUpdate | F::kReload}}) {
        const std::vector<uint8_t> input = zubtest::MakeSetManagerInput(flags, file, {}, "M0.0|2.2\nG0.0|2.2:versions00004_sw:");
        EXPECT_TRUE(zubtest::ExerciseSetManagers(input.data(), input.size()));
    }
    EXPECT_EQ(guard.Leaked(), 0);
}

}  // namespace
