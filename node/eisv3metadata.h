#pragma once
// Reads and publication of metadata through the framework's node interface.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/zubnodeinterface.h"

// Where a framework value lies: the request (0 for a session value), the tag with its marker
// bits, the metadata type (1 static, 2 dynamic), and the camera and port it is specific to.
struct EisValueAt {
    uint64_t requestId;
    uint32_t tagId;
    uint32_t metadataType = 2;
    uint32_t cameraId = kZubAnyCamera;
    uint32_t portId = kZubNoPort;
};

// The tags whose short values a node has logged, so that each is logged once whatever the
// number of requests and threads that read it.
class EisShortValueLog {
public:
    // True the first time for a tag (and every time once the log is full).
    bool FirstFor(uint32_t tagId);

private:
    static constexpr size_t kTags = 64;
    std::atomic<uint32_t> m_tags[kTags] = {};
};

// Whether a value whose count of bytes the framework reports as `count` (0: no count given, the
// value is taken as it stands) holds the `size` bytes a reader reads of it. One that does not
// is taken as absent and logged, once per tag with `log` (every time without).
bool EisValueHolds(const EisValueAt& at, uint64_t count, size_t size, EisShortValueLog* log);

// The framework value at `at`, read through `iface`, when it holds `size` bytes (EisValueHolds);
// else null. `*pCount` (when given) receives the count the framework reported.
const void* EisFrameworkValue(const ZubNodeInterface* iface, ZubHandle session, const EisValueAt& at, size_t size,
                              EisShortValueLog* log, uint64_t* pCount = nullptr);

// Copy the value into `out` (by its bytes: tags promise no alignment). False, with `out`
// untouched, when the framework holds no value of that size.
template <typename T>
bool EisReadFrameworkValue(const ZubNodeInterface* iface, ZubHandle session, const EisValueAt& at, T* out,
                           EisShortValueLog* log) {
    const void* value = EisFrameworkValue(iface, session, at, sizeof *out, log);
    if (value == nullptr) return false;
    std::memcpy(out, value, sizeof *out);
    return true;
}

struct EisPublishItem {
    uint32_t tagId;
    const void* data;
    uint64_t size;
};

// Publish the items for one request in one call; the framework's result (1 without a publish
// operation).
uint32_t EisPublishMetadata(ZubHandle session, uint64_t requestId, const EisPublishItem* items, uint32_t count);

// Publish one value for one request.
template <typename T>
uint32_t EisPublishValue(ZubHandle session, uint64_t requestId, uint32_t tagId, const T& value) {
    const EisPublishItem item = {tagId, &value, sizeof value};
    return EisPublishMetadata(session, requestId, &item, 1);
}

// Publish the items for one request on one port, then make the framework's per-tag port call
// once per item, in order. The results are not looked at.
void EisPublishPortMetadata(ZubHandle session, uint32_t portId, uint64_t requestId, const EisPublishItem* items,
                            uint32_t count);

// Tell the framework of a node error (nothing when it offers no error callback).
void EisNotifyNodeError(ZubHandle session, uint32_t code);
