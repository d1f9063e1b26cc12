#pragma once
// Drives the real set managers (tuning with every generated module, bitml, face detection,
// image sensor)
// through one untrusted input, for the set-manager fuzz target and its regression tests:
// load (from the buffer, or lazily from a file), typed lookups on the branches of the loaded
// mode tree, text access on every member the listings lead to, control and trigger values,
// live-tuning requests answered from the loaded manager, and updates from a second buffer.
//
// Input layout: one flags byte, then parts separated by kPartSeparator:
//   part 0  the tuning file
//   part 1  the update buffer (when absent, updates use a copy of part 0)
//   part 2  a script, one command per line ('\n'), its first character naming it:
//           M<mode path>                    a further branch for lookups (0.0|2.2)
//           C<text> / T<text>               SetControlValues / SetTriggerValues
//           G<mode path>:<module>:<members> GetValue through the data interface
//           S<mode path>:<module>:<member>=<value>
//           I<mode path>:<path>             GetInfo through the data interface
//           V<value>                        a value SetValue writes into the listed members
//           L<command digit><payload>       a live-tuning request (payload: bytes to line end)
//           U<mode path>                    UnloadMode
//           W<number>                       which module of a branch listing a one-family run's
//                                           member walk reads (the first without it)
//           A<family digit>                 the family of a one-family run's rounds after an
//                                           update or reload (ProbeFamily; the text walk without)
// The harness itself never runs a live-tuning server: the tuning set manager it uses drops
// its worker at construction and updates through managers made the same way.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tuning/registry/tuningsetmanager.h"

namespace zubtest {

// The tuning set manager without its live-tuning server: the worker it makes at construction
// has not started yet and is dropped, so loads start nothing; updates load into managers made
// the same way (the path UpdateBinaryParameters takes, with this class's factory).
class QuietTuningSetManager : public TuningSetManager {
public:
    QuietTuningSetManager();
    bool Update(unsigned char* buffer, unsigned long length);

private:
    static RegistrySetManager* Make();
};

namespace SetManagerFlags {
constexpr uint8_t kManagerMask = 0x03;  // 0 tuning, 1 bitml, 2 face detection, 3 image sensor
constexpr uint8_t kKeepCrc = 0x04;      // parts keep their CRC trailer as given
constexpr uint8_t kLazy = 0x08;         // load part 0 from a file, lazily
constexpr uint8_t kUpdate = 0x10;       // update with part 1
constexpr uint8_t kUpdateTwice = 0x20;  // and once more with part 0
constexpr uint8_t kScriptFirst = 0x40;  // run the script before the update too
constexpr uint8_t kReload = 0x80;       // lazy: the file changes to part 1, then a reload (with
                                        // kScriptFirst: the lookups notice the change)
}  // namespace SetManagerFlags

constexpr char kPartSeparator[] = "\n--zubpart--\n";

// Runs one text command of the script form through the data interface: G, S or I (see above);
// false for any other line.
bool RunTextCommand(IParameterDataAPI& api, const std::string& line, char* out, unsigned int room);

// How much of the work a run does. The defaults are the whole probe; a fuzz target that must be
// fast to search lowers them.
struct SetManagerProbeOptions {
    // A tuning file goes to a whole tuning set manager (its 757 prototypes made and destroyed,
    // every typed accessor once, update managers of the same class); else to a tuning set
    // manager whose registry holds only the prototypes its loads ask for: the same loads,
    // lookups of the file's modules, text access and updates in a fraction of the time.
    bool wholeTuningManager = true;
    // The text reads and writes of each round's member walk are divided by this (at least 1).
    int textDivisor = 1;
    // Every round does all of its work (kEveryFamily), or its lookups and one family of the rest
    // (a ProbeFamily value): a fuzz target lets the input choose, so that each input does a
    // bounded amount of work.
    int family = -1;
};

// The families of a round's work besides its lookups, for SetManagerProbeOptions::family.
namespace ProbeFamily {
constexpr int kEveryFamily = -1;
constexpr int kTextWalk = 0;  // the mode texts and the member walk of one module per branch (W)
constexpr int kControls = 1;  // control and trigger values in their text and list forms
constexpr int kUpdate = 2;    // mode texts; the update and reload flags take effect, and the
                              // rounds after them do the family the script names (A)
constexpr int kScript = 3;    // the script's text commands, live-tuning requests and unloads
constexpr int kCount = 4;
}  // namespace ProbeFamily

// Runs one input; false when part 0 did not load. Never crashes or leaks on any input.
bool ExerciseSetManagers(const uint8_t* data, size_t size, const SetManagerProbeOptions& options = {});

// Builds an input of the layout above.
std::vector<uint8_t> MakeSetManagerInput(uint8_t flags, const std::vector<uint8_t>& file,
                                         const std::vector<uint8_t>& update, const std::string& script);

}  // namespace zubtest
