#pragma once
// Value types shared across the tuning framework: the mode-branch element, the mode word and
// the version word of the tuning file.
#include <cstdint>

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__,
              "the 64-bit views of the mode and version words assume little-endian storage");

// One element of a mode branch. Element 0 of a branch stands for the Default (root) mode.
struct TuningMode {
    uint32_t mode;      // mode type; lookups compare only its low 16 bits with a mode entry
    uint16_t subMode;   // sub mode
    uint16_t reserved;  // unused
};
static_assert(sizeof(TuningMode) == 8, "TuningMode is 8 bytes");

// The mode word of a mode entry: mode type, sub mode and 32 reserved bits that are carried
// along and never read. Also handled as one 64-bit value.
union ModeUnion {
    struct {
        uint16_t Mode;      // mode type
        uint16_t SubMode;   // sub mode
        uint32_t Reserved;  // carried along, never read
    };
    uint64_t Value;

    ModeUnion() : Value(0) {}
    explicit ModeUnion(uint64_t value) : Value(value) {}
    // Sets the mode type and sub mode only; the reserved half keeps what it held.
    ModeUnion(uint16_t mode, uint16_t subMode) {
        Mode = mode;
        SubMode = subMode;
    }
};
static_assert(sizeof(ModeUnion) == 8, "ModeUnion is 8 bytes");

// A version major.minor.patch, also handled as one 64-bit value (major in bits 0-15, minor in
// bits 16-31, patch in bits 32-63). Versions order by major, then minor, then patch, unsigned.
union VersionUnion {
    struct {
        uint16_t Major;
        uint16_t Minor;
        uint32_t Patch;
    };
    uint64_t Value;

    VersionUnion() : Value(0) {}
    explicit VersionUnion(uint64_t value) : Value(value) {}
    VersionUnion(uint16_t major, uint16_t minor, uint32_t patch) : Value(0) {
        Major = major;
        Minor = minor;
        Patch = patch;
    }

    // 1 when this version is greater than `other`, -1 when smaller, 0 when equal.
    int Compare(const VersionUnion& other) const {
        if (Major != other.Major) return Major > other.Major ? 1 : -1;
        if (Minor != other.Minor) return Minor > other.Minor ? 1 : -1;
        if (Patch != other.Patch) return Patch > other.Patch ? 1 : -1;
        return 0;
    }
    bool operator==(const VersionUnion& other) const { return Compare(other) == 0; }
    bool operator!=(const VersionUnion& other) const { return Compare(other) != 0; }
    bool operator>(const VersionUnion& other) const { return Compare(other) > 0; }
    bool operator>=(const VersionUnion& other) const { return Compare(other) >= 0; }
    bool operator<(const VersionUnion& other) const { return Compare(other) < 0; }
    bool operator<=(const VersionUnion& other) const { return Compare(other) <= 0; }
};
static_assert(sizeof(VersionUnion) == 8, "VersionUnion is 8 bytes");
