/*
 * Keeps the hardware version and its capability word in process-wide statics, and formats the
 * library's own version number. Set looks the version up in a fixed table and stores both values;
 * GetCapabilities hands the stored word out as a ZeRurCapabilities, from which
 * ZeRurGetIpeIcaVersion builds one number. Set has to run first, since the word is zero until
 * then.
 */
#include <cstdio>
#include <cstring>

#include "platform/vexoosutils.h"
#include "zerur/core/zerurlog.h"
#include "zerur/core/zerurtypes.h"

ZERUR_LOG_UNIT("zerur/core/zerurchipinfo.cpp");

uint32_t ZeRurChipInfo::s_zorvaVersion = 0u;
uint32_t ZeRurChipInfo::s_capabilities = 0u;

extern "C" {
uint8_t glo_ZeRurLogToStdout = 0u;
}

namespace {

struct CapabilityRow {
    uint32_t zorvaVersion;
    uint32_t capabilities;
};

// Hardware version to capability word.
constexpr CapabilityRow kCapabilityTable[] = {
    {0x10500u, 0x4021u},   {0x10605u, 0x4002u},   {0x10700u, 0x4021u},   {0x10705u, 0x4002u},
    {0x40800u, 0x48a043u}, {0x40907u, 0x4002u},   {0x40908u, 0x4002u},   {0x50700u, 0x48a543u},
    {0x50800u, 0x48a543u}, {0x60400u, 0x4043u},   {0x60600u, 0x48a543u}, {0x60605u, 0x48043u},
    {0x60800u, 0x5aa744u}, {0x60900u, 0x80044u},  {0x60902u, 0x80044u},  {0x70700u, 0x48043u},
    {0x70800u, 0x1cafccu}, {0x80600u, 0x3ebfdcu}, {0x80800u, 0x3ebfdcu},
};

constexpr uint32_t kVersionMajor = 5u;
constexpr uint32_t kVersionMinor = 9u;
constexpr uint32_t kVersionStep = 5u;

}  // namespace

void ZeRurChipInfo::Set(uint32_t zorvaVersion, uint32_t /*reserved*/) {
    uint32_t capabilities = 0u;
    for (const CapabilityRow& row : kCapabilityTable) {
        if (row.zorvaVersion == zorvaVersion) {
            capabilities = row.capabilities;
            break;
        }
    }
    // A version missing from the table is still recorded, but with capability word 0; version
    // 0x80600 stores 0x3ebfdc.
    s_zorvaVersion = zorvaVersion;
    s_capabilities = capabilities;
}

ZeRurCapabilities ZeRurChipInfo::GetCapabilities() {
    ZeRurCapabilities caps;
    const uint32_t word = s_capabilities;
    // The copy reads sizeof caps bytes out of a 32-bit word, so ZeRurCapabilities must not grow
    // beyond four bytes.
    std::memcpy(&caps, &word, sizeof caps);
    return caps;
}

void ZeRurChipInfo::GetZeRurVersion(char* buffer, uint32_t size) {
    // A size above 256 leaves the buffer as it was, and the caller is not told.
    if (buffer == nullptr || size > 256u) return;
    Vexo::OsUtils::SNPrintF(buffer, size, "ZeRur_%d.%d.%d", static_cast<int>(kVersionMajor),
                            static_cast<int>(kVersionMinor), static_cast<int>(kVersionStep));
}

void PrintZeRurVersion() {
    std::printf("ZeRur version: %d.%d.%d", static_cast<int>(kVersionMajor), static_cast<int>(kVersionMinor),
                static_cast<int>(kVersionStep));
}

extern "C" uint32_t ZeRurGetIpeIcaVersion() {
    const ZeRurCapabilities caps = ZeRurChipInfo::GetCapabilities();
    const uint32_t majorVer = caps.IcaMajorVersion;
    if (majorVer == 0u) {
        // Chip information never set, or a version outside the table: no ICA version.
        ZERUR_ASSERT(majorVer);
    }
    // Major 3 with minor 5 gives 35.
    return 10u * majorVer + caps.IcaMinorVersion;
}
