#pragma once
// IParameterCustomCommandAPI: the handler of the live-tuning custom command, which carries
// opaque bytes both ways.
#include <cstdint>

class IParameterCustomCommandAPI {
public:
    // Handles one custom request of `payloadLength` bytes. May write up to `capacity` bytes to
    // `output` and stores their number in `*outputLength` (left at 0 when it writes none).
    // Returns the result code sent back to the client.
    virtual uint16_t ProcessCustomCommand(const unsigned char* payload, uint32_t payloadLength, uint16_t capacity,
                                          unsigned char* output, uint16_t* outputLength) = 0;

protected:
    virtual ~IParameterCustomCommandAPI() = default;
};
