// Fuzz target: live-tuning packet framing and request dispatch. The input is cut into reads
// (sizes drawn from its first byte), framed like a client's stream, and every framed request
// is answered by a worker over a stand-in data interface. The whole input is also dispatched
// once as a single packet.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "testing/fakedataapi.h"
#include "tuning/livetuning/iparametercustomcommandapi.h"
#include "tuning/livetuning/parameterlirvakcombase.h"
#include "tuning/livetuning/parameterlirvakworker.h"

namespace {

class QuietData : public lirvaktest::FakeDataAPI {
public:
    QuietData() { m_recordCalls = false; }
    bool LoggingEnabled(ParameterLogging::ParameterLogLevel) override { return false; }
};

class InputCom : public ParameterLirvakComBase {
public:
    InputCom(IParameterLoggingAPI* logging, const uint8_t* data, size_t size)
        : ParameterLirvakComBase(logging), m_data(data), m_size(size) {
        m_step = size > 0 ? static_cast<size_t>(data[0] % 61) + 1 : 1;
    }
    unsigned short StartCom() override { return 0; }
    void StopCom() override {}
    int ReadData(unsigned char* buffer, unsigned int size, int, const std::atomic<bool>&) override {
        if (m_offset >= m_size) {
            m_exhausted.store(true);
            return 0;
        }
        // Every seventh read reports a lost connection.
        if (++m_reads % 7 == 0) return -1;
        size_t n = m_step;
        if (n > m_size - m_offset) n = m_size - m_offset;
        if (n > size) n = size;
        std::memcpy(buffer, m_data + m_offset, n);
        m_offset += n;
        return static_cast<int>(n);
    }
    int WriteData(unsigned char*, unsigned int length) override { return static_cast<int>(length); }

    std::atomic<bool> m_exhausted{false};

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_offset = 0;
    size_t m_step;
    unsigned int m_reads = 0;
};

class Echo : public IParameterCustomCommandAPI {
public:
    uint16_t ProcessCustomCommand(const unsigned char* payload, uint32_t length, uint16_t capacity,
                                  unsigned char* output, uint16_t* outputLength) override {
        const uint32_t n = length < capacity ? length : capacity;
        std::memcpy(output, payload, n);
        *outputLength = static_cast<uint16_t>(n);
        return static_cast<uint16_t>(n);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static QuietData dataApi;
    static Echo echo;
    ParameterLirvakWorker worker(&dataApi);
    if (size > 0 && (data[0] & 0x80) != 0) worker.SetCustomCommandHandler(&echo);

    InputCom com(&dataApi, data, size);
    std::vector<unsigned char> request(ParameterLirvakComBase::kReceiveBufferSize);
    for (;;) {
        const unsigned int n = com.ReceiveLirvakRequest(request.data(), 65535, 9, -1, com.m_exhausted);
        if (n == 0) break;
        // Exactly the request's bytes, so that reads past its end are caught.
        std::vector<unsigned char> packet(request.begin(), request.begin() + n);
        worker.HandleRequest(packet.data(), n);
    }
    if (size <= 65535) worker.HandleRequest(data, static_cast<unsigned int>(size));
    return 0;
}
