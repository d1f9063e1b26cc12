#pragma once
// Stand-in for the framework's node helper functions: node-interface bookkeeping, metadata
// reads through the node-interface table, sizes, date and time, library mapping, formatting.
#include <cstdarg>
#include <cstddef>
#include <cstdint>

#include "platform/zubnodeinterface.h"

class ZubNodeUtils {
public:
    // Keep a copy of the framework's table in `out` and resolve the base id of the component's
    // own vendor-tag section into `vendorTagBase`. 0 on success, 1 for a null or short table.
    static int SetNodeInterface(const ZubNodeInterface* in, const char* componentName, ZubNodeInterface* out,
                                uint32_t* vendorTagBase);
    // Answer the framework's question for a node's own vendor-tag sections.
    static int QueryVendorTag(ZubQueryVendorTag* query, const ZubVendorTagInfo& info);

    // Metadata reads: the value or null. A session value is read for request 0 with the session
    // marker ORed into the tag id; the caller ORs in whatever marker it needs.
    static const void* GetMetaData(uint64_t requestId, uint32_t tagId, uint32_t metadataType,
                                   const ZubNodeInterface* iface, ZubHandle session);
    static const void* GetDataList(uint64_t requestId, uint32_t tagId, uint32_t metadataType,
                                   const ZubNodeInterface* iface, ZubHandle session, uint64_t* count);
    static const void* GetStaticMetaData(uint32_t tagId, uint32_t cameraId, const ZubNodeInterface* iface,
                                         ZubHandle session);
    static const void* GetPSMetaData(uint64_t requestId, uint32_t tagId, uint32_t portId,
                                     const ZubNodeInterface* iface, ZubHandle session);
    static const void* GetMulticamDynamicMetaByCamId(uint64_t requestId, uint32_t tagId, uint32_t metadataType,
                                                     const ZubNodeInterface* iface, ZubHandle session,
                                                     uint32_t cameraId, uint32_t reserved);

    // Local date and time.
    static void GetDateTime(ZUBDateTime* dateTime);
    // Whether the session's camera runs through the BPS (session tag kZubBPSCameraTag).
    static bool GetCameraRunningOnBPS(const ZubNodeInterface* iface, ZubHandle session);
    // Fold one downstream requirement into the running adjusted size; reports the aspect ratio
    // (x 100000) and whether 4:3 or 16:9 was seen.
    static int GetOutputOptimalSize(uint32_t width, uint32_t height, uint32_t* adjustedWidth,
                                    uint32_t* adjustedHeight, uint32_t* finalAspectRatio, uint32_t* hasAR43,
                                    uint32_t* hasAR169, uint32_t hint);
    // Size left after removing margins given as fractions of the input (rounded down to even).
    static int RemoveMarginPixels(uint32_t width, uint32_t height, float marginWidth, float marginHeight,
                                  uint32_t* outWidth, uint32_t* outHeight);

    // Map a shared library by full path. The directory "/usr/lib/camera/components" is replaced
    // by the one given to SetComponentDirectory (or the environment variable
    // ZUB_CAMERA_COMPONENTS_DIR), so that hosts and tests can point nodes elsewhere.
    static void* LibMapFullName(const char* path);
    // The file LibMapFullName maps for `path`, into `out` of `size` bytes (cut short when it does
    // not fit), so that a message names the file tried. snprintf's count, or -1 without room.
    // This stand-in's own: a framework's platform library, which maps the path as given, has no
    // such function, so it is a weak reference that callers test before they call it.
    __attribute__((weak)) static int LibResolveFullName(const char* path, char* out, size_t size);
    static void* LibGetAddr(void* library, const char* name);
    static int LibUnmap(void* library);
    static void SetComponentDirectory(const char* directory);

    static int VSNPrintF(char* dst, size_t size, const char* format, va_list args);
    static inline int SNPrintF(char* dst, size_t size, const char* format, ...) __attribute__((format(printf, 3, 4))) {
        va_list args;
        va_start(args, format);
        int length = VSNPrintF(dst, size, format, args);
        va_end(args);
        return length;
    }
};

// Session tag through which the framework tells whether the camera runs through the BPS.
constexpr uint32_t kZubBPSCameraTag = 0x00FF0001;
// The directory nodes map their libraries from.
constexpr const char* kZubComponentDirectory = "/usr/lib/camera/components";
