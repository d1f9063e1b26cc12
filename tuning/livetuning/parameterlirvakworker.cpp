#include "tuning/livetuning/parameterlirvakworker.h"

#include <sys/random.h>

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <system_error>

#include "platform/vexoalloc.h"
#include "platform/vexoosutils.h"
#include "tuning/livetuning/iparametercustomcommandapi.h"
#include "tuning/livetuning/lirvakprotocol.h"
#include "tuning/livetuning/parameterlirvakcom.h"
#include "tuning/parser/iparameterdataapi.h"
#include "tuning/parser/parameterparserinfo.h"
#include "tuning/parser/parameterutils.h"
#include "tuning/parser/plist.h"

namespace {

constexpr uint8_t kVersionMajor = 1;
constexpr uint8_t kVersionMinor = 0;
constexpr unsigned int kInfoResponseSize = 256;
constexpr unsigned int kShortResponseSize = 4096;
constexpr unsigned int kActiveModesRoom = 1018;
constexpr unsigned int kValuesRoom = 4090;
constexpr unsigned int kChildModesRoom = 4086;
constexpr unsigned int kShownHexBytes = 63;

#define WORKER_LOG(level, ...) \
    ParameterLogging::Write(m_dataAPI, ParameterLogging::level, __FILE__, __LINE__, __VA_ARGS__)

using ArrayBlock = Vexo::Alloc::Block;

// The payload of a request (from offset 10 to the packet's end) copied with a NUL behind it,
// so that text parsing never depends on the client's terminator and never leaves the packet.
class PayloadText : public ArrayBlock {
public:
    PayloadText(const unsigned char* packet, unsigned int length)
        : ArrayBlock(length - Lirvak::kRequestHeaderSize + 1), m_length(length - Lirvak::kRequestHeaderSize) {
        if (get() != nullptr) std::memcpy(get(), packet + Lirvak::kRequestHeaderSize, m_length);
    }
    unsigned int length() const { return m_length; }

private:
    unsigned int m_length;
};

// A text part cut with GetSubString into a 512-byte buffer was cut short when it filled the
// buffer and its delimiter or end did not follow.
bool PartTooLong(const char* text, unsigned int taken, char delimiter) {
    return taken + 1 >= ParameterLirvakWorker::kTextSize && text[taken] != '\0' && text[taken] != delimiter;
}

// At most 127 characters of a text that ends at its NUL or after `available` bytes.
void ShowText(char (&shown)[ParameterLirvakWorker::kShownText + 1], const char* text, size_t available) {
    size_t n = 0;
    while (n < available && n < ParameterLirvakWorker::kShownText && text[n] != '\0') {
        shown[n] = text[n];
        ++n;
    }
    shown[n] = '\0';
}

uint64_t MakeInstanceHandle() {
    // An unguessable value naming this server; never the address of anything.
    uint64_t value = 0;
    if (getrandom(&value, sizeof value, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof value)) {
        static std::atomic<uint64_t> s_counter{0};
        value = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) +
                s_counter.fetch_add(0x9E3779B97F4A7C15ull);
        value ^= value >> 30;
        value *= 0xBF58476D1CE4E5B9ull;
        value ^= value >> 27;
        value *= 0x94D049BB133111EBull;
        value ^= value >> 31;
    }
    return value != 0 ? value : 1;
}

}  // namespace

void* ParameterLirvakWorker::operator new(size_t size) noexcept {
    return VexoCalloc(size, Vexo::Alloc::kObject, __FILE__, __LINE__);
}

void ParameterLirvakWorker::operator delete(void* block) noexcept {
    VexoFree(block, Vexo::Alloc::kObjectFree, __FILE__, __LINE__);
}

ParameterLirvakWorker::ParameterLirvakWorker(IParameterDataAPI* dataAPI)
    : m_dataAPI(dataAPI), m_com(new ParameterLirvakCom(dataAPI)), m_instanceHandle(MakeInstanceHandle()) {
    if (m_dataAPI == nullptr) {
        ParameterLogging::Write(nullptr, ParameterLogging::LogError, __FILE__, __LINE__,
                                "ParameterLirvakWorker constructed with a nullptr Set Manager object\n");
    }
}

ParameterLirvakWorker::~ParameterLirvakWorker() {
    if (m_thread.joinable()) Stop();
    delete m_com;
}

unsigned short ParameterLirvakWorker::GetPort() const {
    WaitStarted();
    return m_com != nullptr ? m_com->GetPort() : 0;
}

ParameterLirvakComBase::QueueFigures ParameterLirvakWorker::GetQueueLoad() const {
    WaitStarted();
    return m_com != nullptr ? m_com->GetQueueLoad() : ParameterLirvakComBase::QueueFigures{0, 0, 0, 0};
}

ParameterLirvakComBase::QueueFigures ParameterLirvakWorker::GetQueuePeaks() const {
    WaitStarted();
    return m_com != nullptr ? m_com->GetQueuePeaks() : ParameterLirvakComBase::QueueFigures{0, 0, 0, 0};
}

void ParameterLirvakWorker::Start() {
    if (m_thread.joinable() || m_stop.load() || m_dataAPI == nullptr || m_com == nullptr) return;
    m_com->TakeSettingsForStart();
    {
        std::lock_guard<std::mutex> lock(m_startMutex);
        m_starting = true;
    }
    try {
        m_thread = std::thread(&ParameterLirvakWorker::ReadFunction, this);
    } catch (const std::system_error&) {
        WORKER_LOG(LogError, "Lirvak worker thread could not be started\n");
        std::lock_guard<std::mutex> lock(m_startMutex);
        m_starting = false;
    }
}

void ParameterLirvakWorker::WaitStarted() const {
    std::unique_lock<std::mutex> lock(m_startMutex);
    m_startedCondition.wait(lock, [this] { return !m_starting; });
}

void ParameterLirvakWorker::Stop() {
    m_stop.store(true);
    if (!m_thread.joinable()) return;
    // The transport is stopped once its start is done. Its Stop also releases a waiting Read,
    // so the thread ends after the request in hand, if any.
    WaitStarted();
    if (m_com != nullptr) m_com->Stop();
    m_thread.join();
    m_thread = std::thread();
}

void ParameterLirvakWorker::ReadFunction(void* self) {
    if (self != nullptr) static_cast<ParameterLirvakWorker*>(self)->ReadWorker();
}

void ParameterLirvakWorker::ReadWorker() {
    m_com->Start();
    {
        std::lock_guard<std::mutex> lock(m_startMutex);
        m_starting = false;
    }
    m_startedCondition.notify_all();
    for (;;) {
        ParameterLirvakComBase::Packet* packet = m_com->Read(m_waitSeconds);
        if (packet != nullptr && !m_stop.load()) HandleRequest(packet->m_data, packet->m_length);
        ParameterLirvakComBase::ReleasePacket(packet);
        if (m_stop.load()) return;
    }
}

bool ParameterLirvakWorker::IsPrintable(const unsigned char* data, unsigned int length) {
    if (data == nullptr || length == 0) return false;
    for (unsigned int i = 0; i < length; ++i) {
        if (data[i] != 0 && (data[i] < 32 || data[i] > 126)) return false;
    }
    return true;
}

void ParameterLirvakWorker::LogQueued(const char* format, ...) {
    // The texts a record shows are cut to 127 characters by the caller; the record itself,
    // with its fixed words and its line end, always fits here whole.
    char record[4 * (kShownText + 1)];
    va_list args;
    va_start(args, format);
    std::vsnprintf(record, sizeof record, format, args);
    va_end(args);
    WORKER_LOG(LogDebug, "%s", record);
}

void ParameterLirvakWorker::HandleRequest(const unsigned char* packet, unsigned int length) {
    if (m_dataAPI == nullptr || m_com == nullptr || packet == nullptr || length == 0) return;
    if (length < 4) {
        // The command field is incomplete: such a request is taken for device information.
        WORKER_LOG(LogError, "Failed to read %lld bytes from binary file offset %d, length %d\n", 2LL, 2,
                   static_cast<int>(length));
        ProcessDeviceInfo();
        return;
    }
    switch (Lirvak::ReadU16(packet + Lirvak::kCommandOffset)) {
        case Lirvak::kDeviceInfo:
            ProcessDeviceInfo();
            break;
        case Lirvak::kActiveModes:
            ProcessDataActiveModes();
            break;
        case Lirvak::kControlValues:
            ProcessDataControlValues();
            break;
        case Lirvak::kModes:
            ProcessDataModes(packet, length);
            break;
        case Lirvak::kInfo:
            ProcessDataInfo(packet, length);
            break;
        case Lirvak::kGetValues:
            ProcessDataGetValues(packet, length);
            break;
        case Lirvak::kSetValues:
            ProcessDataSetValues(packet, length);
            break;
        case Lirvak::kTriggerValues:
            ProcessDataTriggerValues();
            break;
        case Lirvak::kCustom:
            ProcessCustom(packet, length);
            break;
        default:
            break;
    }
}

void ParameterLirvakWorker::ProcessDeviceInfo() {
    char name[kNameSize] = {};
    const char* identifier = m_dataAPI->GetLoggingIdentifier();
    if (identifier != nullptr && identifier[0] != '\0') {
        Vexo::OsUtils::StrLCpy(name, identifier, sizeof name);
    } else {
        Vexo::OsUtils::SNPrintF(name, sizeof name, "0x%016llx", static_cast<unsigned long long>(m_instanceHandle));
    }
    const size_t nameLength = std::strlen(name);
    unsigned char response[kInfoResponseSize] = {};
    const unsigned int length = static_cast<unsigned int>(17 + nameLength);
    Lirvak::WriteU16(response + Lirvak::kTagOffset, Lirvak::kStartTag);
    Lirvak::WriteU16(response + Lirvak::kCommandOffset, Lirvak::kDeviceInfo);
    Lirvak::WriteU16(response + Lirvak::kLengthOffset, static_cast<uint16_t>(length));
    response[6] = kVersionMajor;
    response[7] = kVersionMinor;
    Lirvak::WriteU64(response + 8, m_instanceHandle);
    std::memcpy(response + 16, name, nameLength + 1);
    m_com->Write(response, length);
    char shown[kShownText + 1];
    ShowText(shown, name, nameLength);
    LogQueued("Lirvak queued command: Info(%d), Version: %u.%u, Name: %s\n", 0, 1u, 0u, shown);
}

void ParameterLirvakWorker::ProcessShortText(uint16_t command, unsigned int room, const char* recordFormat) {
    unsigned char response[kShortResponseSize] = {};
    char* text = reinterpret_cast<char*>(response + Lirvak::kHeaderSize);
    switch (command) {
        case Lirvak::kActiveModes:
            m_dataAPI->GetActiveModes(text, room);
            break;
        case Lirvak::kControlValues:
            m_dataAPI->GetControlValues(text, room);
            break;
        default:
            m_dataAPI->GetTriggerValues(text, room);
            break;
    }
    text[room - 1] = '\0';
    const unsigned int length = static_cast<unsigned int>(Lirvak::kHeaderSize + std::strlen(text) + 1);
    Lirvak::WriteU16(response + Lirvak::kTagOffset, Lirvak::kStartTag);
    Lirvak::WriteU16(response + Lirvak::kCommandOffset, command);
    Lirvak::WriteU16(response + Lirvak::kLengthOffset, static_cast<uint16_t>(length));
    m_com->Write(response, length);
    char shown[kShownText + 1];
    ShowText(shown, text, room);
    LogQueued(recordFormat, static_cast<int>(command & 0xFF), 1u, 0u, shown);
}

void ParameterLirvakWorker::ProcessDataActiveModes() {
    ProcessShortText(Lirvak::kActiveModes, kActiveModesRoom,
                     "Lirvak queued command: Active Modes(%d), Version: %u.%u, Active: %s\n");
}

void ParameterLirvakWorker::ProcessDataControlValues() {
    ProcessShortText(Lirvak::kControlValues, kValuesRoom,
                     "Lirvak queued command: Control Values(%d), Version: %u.%u, Name: %s\n");
}

void ParameterLirvakWorker::ProcessDataTriggerValues() {
    ProcessShortText(Lirvak::kTriggerValues, kValuesRoom,
                     "Lirvak queued command: Trigger Values(%d), Version: %u.%u, Name: %s\n");
}

void ParameterLirvakWorker::ProcessDataModes(const unsigned char* packet, unsigned int length) {
    if (length <= Lirvak::kRequestHeaderSize) return;
    PayloadText payload(packet, length);
    if (payload.get() == nullptr) return;
    char shorthand[kTextSize] = {};
    m_dataAPI->GetModeShorthand(payload.text(), shorthand, sizeof shorthand);
    shorthand[kTextSize - 1] = '\0';
    unsigned char response[kShortResponseSize] = {};
    std::memcpy(response, packet, Lirvak::kRequestHeaderSize);
    unsigned int n = m_dataAPI->GetChildModes(shorthand, response + Lirvak::kRequestHeaderSize, kChildModesRoom);
    if (n > kChildModesRoom) n = kChildModesRoom;
    const unsigned int responseLength = Lirvak::kRequestHeaderSize + n;
    Lirvak::WriteU16(response + Lirvak::kLengthOffset, static_cast<uint16_t>(responseLength));
    m_com->Write(response, responseLength);
    char shown[kShownText + 1];
    ShowText(shown, reinterpret_cast<const char*>(response + Lirvak::kRequestHeaderSize), n);
    LogQueued("Lirvak queued command: Modes(%d), ID: %u, Payload: %s...\n", 3,
              Lirvak::ReadU32(packet + Lirvak::kRequestIdOffset), shown);
}

void ParameterLirvakWorker::ProcessDataInfo(const unsigned char* packet, unsigned int length) {
    if (length <= Lirvak::kRequestHeaderSize) return;
    ArrayBlock block(kBlockSize);
    PayloadText payload(packet, length);
    if (block.get() == nullptr || payload.get() == nullptr) return;
    unsigned char* out = block.get();
    std::memcpy(out, packet, Lirvak::kRequestHeaderSize);

    char mode[kTextSize];
    const unsigned int m = ParameterUtils::GetSubString(payload.text(), ':', mode, sizeof mode);
    bool ok = false;
    // A listing of every module runs to hundreds of 1 KiB entries: grow in steps.
    PList<ParameterParserInfo> list(64);
    if (PartTooLong(payload.text(), m, ':')) {
        WORKER_LOG(LogError, "Lirvak request refused: mode path longer than %u characters\n", kTextSize - 1);
    } else {
        // The parameter path starts behind the ':' (packet position m + 11).
        const char* path = length > m + 12 ? payload.text() + m + 1 : nullptr;
        char shorthand[kTextSize] = {};
        m_dataAPI->GetModeShorthand(mode, shorthand, sizeof shorthand);
        shorthand[kTextSize - 1] = '\0';
        ok = m_dataAPI->GetInfo(shorthand, path, list);
    }

    unsigned int p = Lirvak::kRequestHeaderSize;
    auto putByte = [&](unsigned char c) {
        if (p < kBlockSize) {
            out[p++] = c;
        } else {
            WORKER_LOG(LogError, "Failed to write %lld bytes to binary offset %d, length %d\n", 1LL,
                       static_cast<int>(p), static_cast<int>(kBlockSize));
        }
    };
    auto putString = [&](const char* text) {
        ParameterUtils::WriteString(text, out, kBlockSize, &p, false, m_dataAPI);
    };
    if (ok && list.m_count > 0) {
        for (uint32_t i = 0; i < list.m_count; ++i) {
            const ParameterParserInfo& info = list[i];
            if (i > 0) putByte(';');
            putString(info.name);
            // The value text is used only up to its buffer's end.
            char value[ParameterParserInfo::kValueSize];
            std::memcpy(value, info.value, sizeof value);
            value[sizeof value - 1] = '\0';
            if (value[0] != '\0') {
                putByte('=');
                putString(value);
            }
            putByte(',');
            putString(info.type);
            if (info.isArray != 0 || info.isPointer != 0) {
                putByte(',');
                char count[32];
                bool fits = false;
                ParameterUtils::DoubleToString(static_cast<double>(info.count), count, sizeof count, 0, fits);
                putString(count);
            }
        }
    }
    putByte('\0');
    Lirvak::WriteU16(out + Lirvak::kLengthOffset, static_cast<uint16_t>(p));
    m_com->Write(out, p);
    char shown[kShownText + 1];
    ShowText(shown, block.text() + Lirvak::kRequestHeaderSize, p - Lirvak::kRequestHeaderSize);
    LogQueued("Lirvak queued command: Info(%d), ID: %u, Payload: %s\n", 4,
              Lirvak::ReadU32(packet + Lirvak::kRequestIdOffset), shown);
}

void ParameterLirvakWorker::ProcessDataGetValues(const unsigned char* packet, unsigned int length) {
    ProcessValues(packet, length, false);
}

void ParameterLirvakWorker::ProcessDataSetValues(const unsigned char* packet, unsigned int length) {
    ProcessValues(packet, length, true);
}

void ParameterLirvakWorker::ProcessValues(const unsigned char* packet, unsigned int length, bool set) {
    if (length <= Lirvak::kRequestHeaderSize) return;
    ArrayBlock block(kBlockSize);
    PayloadText payload(packet, length);
    if (block.get() == nullptr || payload.get() == nullptr) return;
    ArrayBlock readBack(set ? kBlockSize : 1);
    if (readBack.get() == nullptr) return;
    unsigned char* out = block.get();
    std::memcpy(out, packet, Lirvak::kRequestHeaderSize);
    char* text = block.text() + Lirvak::kRequestHeaderSize;
    const char* input = payload.text();

    // Positions below count from the packet's start; the payload copy starts at position 10.
    char mode[kTextSize];
    char module[kTextSize] = {};
    const unsigned int m = ParameterUtils::GetSubString(input, ':', mode, sizeof mode);
    unsigned int t = 0;
    bool refused = PartTooLong(input, m, ':');
    if (!refused && length > m + 11) {
        t = ParameterUtils::GetSubString(input + m + 1, ':', module, sizeof module);
        refused = PartTooLong(input + m + 1, t, ':');
    }
    if (refused) {
        WORKER_LOG(LogError, "Lirvak request refused: path part longer than %u characters\n", kTextSize - 1);
    } else if (!set && length > m + 11) {
        const char* members = length > m + t + 12 ? input + m + t + 2 : nullptr;
        char shorthand[kTextSize] = {};
        m_dataAPI->GetModeShorthand(mode, shorthand, sizeof shorthand);
        shorthand[kTextSize - 1] = '\0';
        m_dataAPI->GetValue(shorthand, module, members, text, kValueTextSize);
    } else if (set && length > m + t + 12) {
        char shorthand[kTextSize] = {};
        m_dataAPI->GetModeShorthand(mode, shorthand, sizeof shorthand);
        shorthand[kTextSize - 1] = '\0';
        bool first = true;
        unsigned int q = m + t + 12;
        while (q < length) {
            const char* itemText = input + (q - Lirvak::kRequestHeaderSize);
            char item[kTextSize];
            const unsigned int k = ParameterUtils::GetSubString(itemText, ';', item, sizeof item);
            if (PartTooLong(itemText, k, ';')) {
                // Refused whole: its tail is not taken for the next assignment.
                WORKER_LOG(LogError, "Lirvak assignment refused: longer than %u characters\n", kTextSize - 1);
                unsigned int end = k;
                while (q - Lirvak::kRequestHeaderSize + end < payload.length() && itemText[end] != ';' &&
                       itemText[end] != '\0') {
                    ++end;
                }
                q += end + 1;
                continue;
            }
            q += k + 1;
            char* equals = std::strchr(item, '=');
            if (equals == nullptr || equals[1] == '\0') continue;
            *equals = '\0';
            const char* member = item;
            const char* value = equals + 1;
            if (!m_dataAPI->SetValue(shorthand, module, member, value)) continue;
            std::memset(readBack.get(), 0, kBlockSize);
            if (!m_dataAPI->GetValue(shorthand, module, member, readBack.text(), kBlockSize)) continue;
            readBack.get()[kBlockSize - 1] = '\0';
            if (!first) Vexo::OsUtils::StrLCat(text, ";", kValueTextSize);
            Vexo::OsUtils::StrLCat(text, readBack.text(), kValueTextSize);
            first = false;
        }
    }
    text[kValueTextSize - 1] = '\0';
    const unsigned int responseLength = static_cast<unsigned int>(Lirvak::kRequestHeaderSize + std::strlen(text) + 1);
    Lirvak::WriteU16(out + Lirvak::kLengthOffset, static_cast<uint16_t>(responseLength));
    m_com->Write(out, responseLength);
    char shown[kShownText + 1];
    ShowText(shown, text, kValueTextSize);
    if (set) {
        LogQueued("Lirvak queued command: SetValues(%d), ID: %u, Payload: %s\n", 6,
                  Lirvak::ReadU32(packet + Lirvak::kRequestIdOffset), shown);
    } else {
        LogQueued("Lirvak queued command: GetValues(%d), ID: %u, Payload: %s\n", 5,
                  Lirvak::ReadU32(packet + Lirvak::kRequestIdOffset), shown);
    }
}

void ParameterLirvakWorker::ProcessCustom(const unsigned char* packet, unsigned int length) {
    if (length <= Lirvak::kRequestHeaderSize || length > Lirvak::kMaxPacket) return;
    ArrayBlock block(kBlockSize);
    if (block.get() == nullptr) return;
    unsigned char* out = block.get();
    std::memcpy(out, packet, Lirvak::kRequestHeaderSize);
    unsigned char* output = out + 12;
    uint16_t outputLength = 0;
    uint16_t result = 0;
    IParameterCustomCommandAPI* handler = m_customHandler.load();
    if (handler != nullptr) {
        result = handler->ProcessCustomCommand(packet + Lirvak::kRequestHeaderSize,
                                               length - Lirvak::kRequestHeaderSize,
                                               static_cast<uint16_t>(kCustomCapacity), output, &outputLength);
        if (outputLength > kCustomCapacity) outputLength = static_cast<uint16_t>(kCustomCapacity);
    } else {
        WORKER_LOG(LogError,
                   "Lirvak queued Custom command received with no handler installed, sending result = 0\n");
    }
    Lirvak::WriteU16(out + 10, result);
    const unsigned int responseLength = 12u + outputLength;
    Lirvak::WriteU16(out + Lirvak::kLengthOffset, static_cast<uint16_t>(responseLength));
    m_com->Write(out, responseLength);

    char shown[kShownText + 1] = {};
    if (IsPrintable(output, outputLength)) {
        ShowText(shown, reinterpret_cast<const char*>(output), outputLength);
    } else {
        const unsigned int bytes = outputLength < kShownHexBytes ? outputLength : kShownHexBytes;
        for (unsigned int i = 0; i < bytes; ++i) std::snprintf(shown + 2 * i, 3, "%02X", output[i]);
    }
    LogQueued("Lirvak queued command: Custom(%d), ID: %u, Payload: %s...\n", 8,
              Lirvak::ReadU32(packet + Lirvak::kRequestIdOffset), shown);
}
