#pragma once
// Shared helpers of the register calculator tests: the message part of captured ZeRur lines.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "testing/logcapture.h"
#include "zerur/core/zerurtypes.h"

namespace regtest {

// A record with every byte set to `byte`.
template <typename T>
T Bytes(uint8_t byte) {
    T r;
    std::memset(&r, byte, sizeof(r));
    return r;
}

// What follows "ZeRur " in each captured ZeRur line, in order.
inline std::vector<std::string> Messages(const zubtest::LogCapture& log) {
    std::vector<std::string> out;
    for (const auto& line : log.Lines()) {
        const size_t at = line.text.find("() ZeRur ");
        if (at != std::string::npos) out.push_back(line.text.substr(at + 9));
    }
    return out;
}

// The "file:line function()" part of each captured ZeRur line.
inline std::vector<std::string> Sites(const zubtest::LogCapture& log) {
    std::vector<std::string> out;
    for (const auto& line : log.Lines()) {
        const size_t end = line.text.find("() ZeRur ");
        if (end == std::string::npos) continue;
        size_t begin = line.text.rfind(' ', line.text.rfind(' ', end) - 1);
        out.push_back(line.text.substr(begin + 1, end + 2 - begin - 1));
    }
    return out;
}

// The first captured message and site, or an empty text when nothing was logged.
inline std::string FirstMessage(const zubtest::LogCapture& log) {
    const auto all = Messages(log);
    return all.empty() ? std::string() : all[0];
}
inline std::string FirstSite(const zubtest::LogCapture& log) {
    const auto all = Sites(log);
    return all.empty() ? std::string() : all[0];
}

// Sets the chip's capability word for the lifetime of the object.
class CapabilityScope {
public:
    explicit CapabilityScope(uint32_t capabilities) { ZeRurChipInfo::s_capabilities = capabilities; }
    ~CapabilityScope() { ZeRurChipInfo::s_capabilities = m_saved; }
    CapabilityScope(const CapabilityScope&) = delete;
    CapabilityScope& operator=(const CapabilityScope&) = delete;

private:
    uint32_t m_saved = ZeRurChipInfo::s_capabilities;
};

}  // namespace regtest
