/*
 * Gives nodes their access to the framework's function table, metadata, clock, size arithmetic and
 * shared libraries. The metadata readers are thin wrappers that fix some arguments and pass the
 * rest to Query, which makes the table call and turns a failure into null. Library mapping goes
 * through ResolvedName, which may swap the component directory for another folder. That folder is
 * process-wide state under a mutex, so SetComponentDirectory has to run before the LibMapFullName
 * calls it is meant to affect.
 */
#include "platform/zubnodeutils.h"

#include <dlfcn.h>
#include <sys/time.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string>

namespace {

// Guards g_componentDirectory, which SetComponentDirectory writes and ResolvedName copies,
// possibly on different threads.
std::mutex g_dirMutex;
std::string g_componentDirectory;

// Tag id 0 is refused like a missing table. `count` is zeroed before the checks, so a caller that
// ignores the null result still loops over nothing.
const void* Query(const ZubNodeInterface* iface, ZubHandle session, uint32_t tagId, uint64_t requestId,
                  uint32_t metadataType, uint32_t cameraId, uint32_t portId, uint64_t* count) {
    if (count != nullptr) *count = 0;
    if (iface == nullptr || iface->pGetMetadata == nullptr || tagId == 0) return nullptr;
    ZubMetadataQuery query = {};
    query.size = sizeof query;
    query.tagId = tagId;
    query.requestId = requestId;
    query.metadataType = metadataType;
    query.cameraId = cameraId;
    query.portId = portId;
    // Success with a null pData also counts as no value; the zeroed query makes that hold when the
    // callback leaves pData alone.
    if (iface->pGetMetadata(session, &query) != 0 || query.pData == nullptr) return nullptr;
    if (count != nullptr) *count = query.count;
    return query.pData;
}

}  // namespace

int ZubNodeUtils::SetNodeInterface(const ZubNodeInterface* in, const char* componentName, ZubNodeInterface* out,
                                   uint32_t* vendorTagBase) {
    // The copy below reads a whole ZubNodeInterface, so a table that declares a smaller size is
    // rejected before it is read past its end. A larger one is accepted and its extra tail
    // dropped.
    if (in == nullptr || out == nullptr || in->size < sizeof(ZubNodeInterface)) return 1;
    std::memcpy(out, in, sizeof *out);
    if (vendorTagBase != nullptr && componentName != nullptr && out->pGetVendorTagId != nullptr) {
        ZubVendorTagLookup lookup = {sizeof lookup, 0, componentName, nullptr};
        // A failed lookup leaves *vendorTagBase as it was and the method still returns 0, so the
        // caller should preset a value it can recognise.
        if (out->pGetVendorTagId(nullptr, &lookup) == 0) *vendorTagBase = lookup.tagId;
    }
    return 0;
}

int ZubNodeUtils::QueryVendorTag(ZubQueryVendorTag* query, const ZubVendorTagInfo& info) {
    if (query == nullptr) return 5;
    if (query->size < sizeof(ZubQueryVendorTag)) return 1;
    // Only the address is stored, so `info` must outlive the framework's use of the query; a
    // temporary would leave it dangling.
    query->pVendorTagInfo = &info;
    return 0;
}

const void* ZubNodeUtils::GetMetaData(uint64_t requestId, uint32_t tagId, uint32_t metadataType,
                                      const ZubNodeInterface* iface, ZubHandle session) {
    return Query(iface, session, tagId, requestId, metadataType, kZubAnyCamera, kZubNoPort, nullptr);
}

const void* ZubNodeUtils::GetDataList(uint64_t requestId, uint32_t tagId, uint32_t metadataType,
                                      const ZubNodeInterface* iface, ZubHandle session, uint64_t* count) {
    return Query(iface, session, tagId, requestId, metadataType, kZubAnyCamera, kZubNoPort, count);
}

const void* ZubNodeUtils::GetStaticMetaData(uint32_t tagId, uint32_t cameraId, const ZubNodeInterface* iface,
                                            ZubHandle session) {
    return Query(iface, session, tagId, 0, 1, cameraId, kZubNoPort, nullptr);
}

const void* ZubNodeUtils::GetPSMetaData(uint64_t requestId, uint32_t tagId, uint32_t portId,
                                        const ZubNodeInterface* iface, ZubHandle session) {
    return Query(iface, session, tagId, requestId, 2, kZubAnyCamera, portId, nullptr);
}

const void* ZubNodeUtils::GetMulticamDynamicMetaByCamId(uint64_t requestId, uint32_t tagId, uint32_t metadataType,
                                                        const ZubNodeInterface* iface, ZubHandle session,
                                                        uint32_t cameraId, uint32_t) {
    return Query(iface, session, tagId, requestId, metadataType, cameraId, kZubNoPort, nullptr);
}

void ZubNodeUtils::GetDateTime(ZUBDateTime* dateTime) {
    if (dateTime == nullptr) return;
    struct timeval now = {};
    gettimeofday(&now, nullptr);
    // The local-time breakdown changes once a second: it is kept per thread for the second it
    // was made for (the time zone is read once per process either way).
    thread_local time_t cachedSeconds = -1;
    thread_local struct tm cachedLocal = {};
    const time_t seconds = now.tv_sec;
    // A new second refreshes this thread's copy; calls within the same second skip localtime_r.
    // Being thread_local, the cache needs no lock.
    if (seconds != cachedSeconds) {
        struct tm fresh = {};
        localtime_r(&seconds, &fresh);
        cachedLocal = fresh;
        cachedSeconds = seconds;
    }
    const struct tm& local = cachedLocal;
    *dateTime = {};
    dateTime->seconds = static_cast<uint32_t>(local.tm_sec);
    dateTime->minutes = static_cast<uint32_t>(local.tm_min);
    dateTime->hours = static_cast<uint32_t>(local.tm_hour);
    dateTime->dayOfMonth = static_cast<uint32_t>(local.tm_mday);
    // The fields keep struct tm's conventions: months count from 0 and years from 1900, so March
    // 2024 gives month 2 and year 124.
    dateTime->month = static_cast<uint32_t>(local.tm_mon);
    dateTime->year = static_cast<uint32_t>(local.tm_year);
    dateTime->weekday = static_cast<uint32_t>(local.tm_wday);
    dateTime->yearday = static_cast<uint32_t>(local.tm_yday);
    dateTime->dayLightSavingTimeFlag = static_cast<uint32_t>(local.tm_isdst);
    dateTime->microseconds = static_cast<uint64_t>(now.tv_usec);
}

bool ZubNodeUtils::GetCameraRunningOnBPS(const ZubNodeInterface* iface, ZubHandle session) {
    const void* value = GetMetaData(0, kZubBPSCameraTag | kZubSessionMetadataFlag, 2, iface, session);
    // An absent tag reads as false, the same as a stored 0.
    return value != nullptr && *static_cast<const uint32_t*>(value) != 0;
}

// Width and height grow independently: 1920x1080 followed by 1440x1440 gives 1920x1440, a size
// nobody asked for. The caller must initialise both sizes and both flags before the first call,
// because the sizes only grow and the flags are only ever set to 1. The ratio, in contrast, is
// overwritten by each call with a non-zero height.
int ZubNodeUtils::GetOutputOptimalSize(uint32_t width, uint32_t height, uint32_t* adjustedWidth,
                                       uint32_t* adjustedHeight, uint32_t* finalAspectRatio, uint32_t* hasAR43,
                                       uint32_t* hasAR169, uint32_t) {
    if (adjustedWidth == nullptr || adjustedHeight == nullptr) return 1;
    if (width > *adjustedWidth) *adjustedWidth = width;
    if (height > *adjustedHeight) *adjustedHeight = height;
    if (height != 0) {
        // Integer division truncates: 1920x1080 gives 177777 and 640x480 gives 133333, which is
        // why the tests below use ranges. The 64-bit product keeps widths above 42949 from
        // overflowing.
        uint64_t ratio = static_cast<uint64_t>(width) * 100000u / height;
        if (finalAspectRatio != nullptr) *finalAspectRatio = static_cast<uint32_t>(ratio);
        if (hasAR43 != nullptr && ratio >= 133000 && ratio <= 133400) *hasAR43 = 1;
        if (hasAR169 != nullptr && ratio >= 177700 && ratio <= 177800) *hasAR169 = 1;
    }
    return 0;
}

// Each margin is the total fraction removed from that dimension, not a share per side. A width of
// 1005 with margin 0.25 gives 753.75, cut to 753 and then to the even 752.
int ZubNodeUtils::RemoveMarginPixels(uint32_t width, uint32_t height, float marginWidth, float marginHeight,
                                     uint32_t* outWidth, uint32_t* outHeight) {
    if (outWidth == nullptr || outHeight == nullptr || marginWidth < 0.0f || marginHeight < 0.0f ||
        marginWidth >= 1.0f || marginHeight >= 1.0f) {
        return 1;
    }
    *outWidth = static_cast<uint32_t>(static_cast<double>(width) * (1.0 - marginWidth)) & ~1u;
    *outHeight = static_cast<uint32_t>(static_cast<double>(height) * (1.0 - marginHeight)) & ~1u;
    return 0;
}

void ZubNodeUtils::SetComponentDirectory(const char* directory) {
    std::lock_guard<std::mutex> lock(g_dirMutex);
    // Null is stored as an empty string, which hands the choice back to the environment variable.
    // Libraries already mapped are unaffected.
    g_componentDirectory = directory != nullptr ? directory : "";
}

namespace {

// The file mapped for `path`: a path in the framework's component directory (the directory
// itself or a file below it) is taken from the folder in use instead, when one is set.
std::string ResolvedName(const char* path) {
    std::string full = path;
    std::string directory;
    {
        std::lock_guard<std::mutex> lock(g_dirMutex);
        directory = g_componentDirectory;
    }
    // A directory set in code wins over the environment, which is read again on each call that
    // needs it.
    if (directory.empty()) {
        const char* fromEnv = std::getenv("ZUB_CAMERA_COMPONENTS_DIR");
        if (fromEnv != nullptr) directory = fromEnv;
    }
    const size_t prefixLength = std::strlen(kZubComponentDirectory);
    // The character after the prefix must end the path or be a slash, so
    // "/usr/lib/camera/components2/a.so" is left alone. With "/tmp/c" in use,
    // "/usr/lib/camera/components/a.so" becomes "/tmp/c/a.so".
    const bool inComponents = full.compare(0, prefixLength, kZubComponentDirectory) == 0 &&
                              (full.size() == prefixLength || full[prefixLength] == '/');
    if (!directory.empty() && inComponents) full = directory + full.substr(prefixLength);
    return full;
}

}  // namespace

void* ZubNodeUtils::LibMapFullName(const char* path) {
    if (path == nullptr) return nullptr;
    // RTLD_NOW makes an unresolved function fail the mapping here instead of at its first call;
    // RTLD_LOCAL keeps the library's symbols from satisfying those of libraries loaded later.
    return dlopen(ResolvedName(path).c_str(), RTLD_NOW | RTLD_LOCAL);
}

int ZubNodeUtils::LibResolveFullName(const char* path, char* out, size_t size) {
    if (path == nullptr || out == nullptr || size == 0) return -1;
    // The name is resolved afresh, so it matches what LibMapFullName tried only while the
    // directory setting is unchanged.
    return std::snprintf(out, size, "%s", ResolvedName(path).c_str());
}

void* ZubNodeUtils::LibGetAddr(void* library, const char* name) {
    if (library == nullptr || name == nullptr) return nullptr;
    return dlsym(library, name);
}

int ZubNodeUtils::LibUnmap(void* library) {
    if (library == nullptr) return 1;
    // dlclose drops one reference, so each successful mapping needs its own unmap.
    return dlclose(library);
}

int ZubNodeUtils::VSNPrintF(char* dst, size_t size, const char* format, va_list args) {
    if (dst == nullptr || size == 0) return -1;
    // A result of `size` or more means the text was cut. `args` is used up by the call and must
    // not be read again without a va_copy made beforehand.
    return std::vsnprintf(dst, size, format, args);
}
