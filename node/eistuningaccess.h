#pragma once
// The node's access to tuning records: which EIS record a hardware version selects, which
// lens-distortion source a use case selects, and the fetching of those records from a camera's
// tuning set manager. Fetching goes through a replaceable source so that hosts and tests can
// supply records; the built-in source asks the tuning registry.
#include <cstdint>

struct EISV3Cameras;

namespace EisTuning {

// One level of a tuning-mode branch: mode type and sub mode.
struct ModeLevel {
    uint32_t modeType;
    uint16_t subMode;
};

enum class EisVersion : uint32_t { None = 0, V13, V14, V15, V16 };
enum class GridSource : uint32_t { None = 0, Ica20, Ica30, Ldc11 };

struct EisVersionRow {
    uint32_t zorvaVersion;
    EisVersion version;
};
// EIS record per hardware version.
constexpr EisVersionRow kEisVersionTable[] = {
    {0x50800, EisVersion::V13}, {0x50700, EisVersion::V14}, {0x60400, EisVersion::V14},
    {0x60800, EisVersion::V14}, {0x70700, EisVersion::V15}, {0x70800, EisVersion::V15},
    {0x80600, EisVersion::V16}, {0x80800, EisVersion::V16},
};

constexpr EisVersion SelectEisVersion(uint32_t zorvaVersion) {
    for (const EisVersionRow& row : kEisVersionTable) {
        if (row.zorvaVersion == zorvaVersion) return row.version;
    }
    return EisVersion::None;
}

// Lens-distortion grid source per use case.
constexpr GridSource SelectGridSource(uint32_t usecaseMode) {
    return usecaseMode == 1 ? GridSource::Ica20
         : usecaseMode == 2 ? GridSource::Ica30
         : (usecaseMode >= 3 && usecaseMode <= 6) ? GridSource::Ldc11
                                                  : GridSource::None;
}

// Text used in the node's messages ("1_3_0" ...).
const char* EisVersionText(EisVersion version);

// What the node reads of a lens-distortion record: validity, grid size, the x and y tables of
// both directions (from the region the node uses), calibration domain and undistorted size.
struct GridView {
    uint32_t inputToOutputValid;   // both must be non-zero (LDC 1.1: grid_valid in both)
    uint32_t outputToInputValid;
    uint32_t largeGeometry;        // 1: 51 x 67 points; otherwise 27 x 35
    const float* in2outX;
    const float* in2outY;
    const float* out2inX;
    const float* out2inY;
    uint32_t calibDomain;
    uint32_t undistortedWidth;     // LDC 1.1 only; 0 = not given
    uint32_t undistortedHeight;
};

// Record access. The node borrows each record from the set manager until it looks the record up
// again (set buffer info after create) or is destroyed, and gives it back then: a set manager
// that reads its file lazily keeps a record, and the load it came from, while it is held; in
// buffer mode, updates included, a record lives as long as its set manager. A host that installs
// a source of its own keeps it installed until the nodes that read through it are destroyed,
// since a record goes back to the source in use.
class Source {
public:
    virtual ~Source() = default;
    // The EIS record of the given version for the mode branch, or null.
    virtual const void* GetEisRecord(void* setManager, EisVersion version, const ModeLevel* branch,
                                     uint32_t levels) = 0;
    // The lens-distortion record of the given source for the mode branch, or null.
    virtual const void* GetGridRecord(void* setManager, GridSource source, const ModeLevel* branch,
                                      uint32_t levels) = 0;
    // Give back a record that GetEisRecord or GetGridRecord returned for `setManager` with the same
    // version or source (null: nothing). A source whose records need no giving back keeps these.
    virtual void GiveBackEisRecord(void* setManager, EisVersion version, const void* record);
    virtual void GiveBackGridRecord(void* setManager, GridSource source, const void* record);
    // Read the grid view out of a record returned by GetGridRecord. The validity flags are
    // always filled; the tables only when both flags are set. False when the flags are set but
    // the record holds no region to read the tables from.
    virtual bool ReadGridView(GridSource source, const void* record, GridView* view) = 0;
};

// Gives back, through the source in use, the records every camera of a node holds (its EIS
// record of `version`, and its ICA or LDC record of `source`) and clears them; when the node goes.
void GiveBackRecords(EISV3Cameras& cameras, EisVersion version, GridSource source);

// The source in use (the registry source unless a host installed another).
Source& ActiveSource();
// Install a source (null restores the registry source). Returns the previous one.
Source* SetSource(Source* source);

}  // namespace EisTuning
