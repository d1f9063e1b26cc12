/*
 * Maps the stabilisation algorithm library into the process, fills a table of function pointers
 * from it and refuses any version but the one the node is built for. Load works in a fixed order:
 * check the name, build the path, map, resolve, look for gaps, then ask the library for its
 * version, because each step relies on the one before. The handle and the function table live in
 * the struct, and Unload needs only the handle.
 */
#include "node/eisv3algolib.h"

#include <cstring>

#include "node/eisv3log.h"
#include "node/eisv3metadata.h"
#include "platform/zubnodeutils.h"

extern "C" {
// The pointer itself is not const and is exported, so another module can point it at a different
// name; Load reads it afresh on each call.
__attribute__((visibility("default"))) const char* pEIS3LibName = kEISV3DefaultLibName;
}

namespace {

// Loading and unloading are the node's LoadLib and UnLoadLib, and log under those names.
constexpr char kFnLoadLib[] = "LoadLib";
constexpr char kFnUnLoadLib[] = "UnLoadLib";

constexpr size_t kLibPathSize = 4096;

// The library name ends up in a path that is mapped and run: only a plain file name is taken.
bool IsPlainLibraryName(const char* name) {
    if (name == nullptr || name[0] == '\0') return false;
    // Counting stops at 129 characters, which is enough to tell an over-long name from one of
    // exactly 128, which is still accepted.
    size_t length = strnlen(name, kEISV3MaxLibNameLength + 1);
    if (length > kEISV3MaxLibNameLength) return false;
    // Two dots are refused wherever they stand, so "a..b" fails even though it has no slash.
    return std::strchr(name, '/') == nullptr && std::strstr(name, "..") == nullptr;
}

// T is deduced from the member passed in, so one helper fills pointers of different function
// types. A name that is not found shows up later as a null member.
template <typename T>
void Resolve(void* library, const char* name, T& field) {
    field = reinterpret_cast<T>(ZubNodeUtils::LibGetAddr(library, name));
}

}  // namespace

uint32_t EISV3AlgoLib::Load(const char* identifier, ZubHandle session) {
    const char* libName = pEIS3LibName;
    if (!IsPlainLibraryName(libName)) {
        LOG_EIS_ERROR_IN(
            kFnLoadLib,
            "%s Refusing EIS lib name \"%.*s\": it must be a plain file name of 1 to %zu characters without "
            "'/' or \"..\"",
            identifier, static_cast<int>(kEISV3MaxLibNameLength), libName != nullptr ? libName : "(null)",
            kEISV3MaxLibNameLength);
        EisNotifyNodeError(session, kZubLibNotLoaded);
        return kZubLibNotLoaded;
    }
    char libPath[kLibPathSize];
    ZubNodeUtils::SNPrintF(libPath, sizeof libPath, "%s%s%s.%s", kZubComponentDirectory, "/", libName, "so");
    LOG_EIS_INFO_IN(kFnLoadLib, "%s loading EIS lib %s", identifier, libName);
    // The messages name the file actually mapped: the platform layer here may take it from a
    // folder of its own, where a framework's platform library maps the path as given.
    char resolved[kLibPathSize];
    // Used for the error messages only; the mapping below is still given libPath. Testing the
    // function's address allows for a platform that does not provide it, and a negative result
    // keeps the built path.
    const char* triedPath = libPath;
    if (&ZubNodeUtils::LibResolveFullName != nullptr &&
        ZubNodeUtils::LibResolveFullName(libPath, resolved, sizeof resolved) >= 0) {
        triedPath = resolved;
    }

    m_hEISAlgoLib = ZubNodeUtils::LibMapFullName(libPath);
    if (m_hEISAlgoLib == nullptr) {
        LOG_EIS_ERROR_IN(kFnLoadLib, "%s Error loading lib %s", identifier, triedPath);
        EisNotifyNodeError(session, kZubLibNotLoaded);
        return kZubLibNotLoaded;
    }

    void* lib = m_hEISAlgoLib;
#define EISV3_ALGO_RESOLVE(type, member, name) Resolve(lib, name, member);
    EISV3_ALGO_FUNCTIONS(EISV3_ALGO_RESOLVE)
#undef EISV3_ALGO_RESOLVE

#define EISV3_ALGO_ADDRESS(type, member, name) reinterpret_cast<void*>(member),
    const void* fns[] = {EISV3_ALGO_FUNCTIONS(EISV3_ALGO_ADDRESS)};
#undef EISV3_ALGO_ADDRESS
    // The whole table is scanned before failing, so that a single error line shows every address.
    // The array follows the order of EISV3_ALGO_FUNCTIONS, so adding or moving an entry there also
    // means changing the message and its indexes.
    bool missing = false;
    for (const void* fn : fns) missing = missing || fn == nullptr;
    if (missing) {
        LOG_EIS_ERROR_IN(
            kFnLoadLib,
            "%s Error Initializing one or more function pointers in Library: %sm_eisGetEISAlgoVersion %p, "
            "m_eis3Initialize %p, m_eis3Process %p, m_eis3ProcessDist %pm_eis3processStab %pm_eis3Deinitialize "
            "%pm_eis3GetTimeInterval %p, m_eis3GetTotalMarginEx %p,m_eis3GetStabilizationCropRatioEx "
            "%p,m_eisUtilsLogInit %p, m_eisUtilsLogWrite %p, m_eisUtilsLogOpen %p, m_eisUtilsLogIsOpened %p, "
            "m_eisUtilsLogClose %p, m_eisUtilsLogFlush %p, m_eisUtilsLogDestroy %p, "
            "m_eisUtilsConvertToWindowRegionsDeployment %pm_eisVexoUtilityToIsVeldariumInfo %p, "
            "m_eisUtilityCalcAlignmentMatrix %p, m_eisVexoUtilityConvertStabilizeToGrid %p, "
            "m_eisGetReqMarginAndFrameDelay %p",
            identifier, triedPath, fns[0], fns[1], fns[2], fns[3], fns[4], fns[5], fns[6], fns[7], fns[8], fns[9],
            fns[10], fns[11], fns[12], fns[13], fns[14], fns[15], fns[16], fns[17], fns[18], fns[19], fns[20]);
        EisNotifyNodeError(session, kZubMissingFunction);
        return kZubMissingFunction;
    }

    uint32_t major = 0;
    uint32_t minor = 0;
    uint32_t patch = 0;
    // This call has to stay below the check for missing functions, since it goes through one of
    // the pointers just resolved.
    int versionResult = m_eisGetEISAlgoVersion(&major, &minor, &patch);
    if (versionResult != 0) return static_cast<uint32_t>(versionResult);
    // All three numbers must match exactly: for a node built for 1.6.0, a library 1.6.1 is refused
    // just like 2.0.0.
    if (major != kEISV3AlgoMajor || minor != kEISV3AlgoMinor || patch != kEISV3AlgoPatch) {
        LOG_EIS_ERROR_IN(kFnLoadLib, "%s EIS algo and node version mismatch EIS algo %d.%d.%d EIS node %d.%d.%d",
                         identifier, major, minor, patch, kEISV3AlgoMajor, kEISV3AlgoMinor, kEISV3AlgoPatch);
        EisNotifyNodeError(session, kZubVersionMismatch);
        return kZubVersionMismatch;
    }
    return kZubSuccess;
}

uint32_t EISV3AlgoLib::Unload(const char* identifier) {
    if (m_hEISAlgoLib == nullptr) return kZubSuccess;
    int unmapResult = ZubNodeUtils::LibUnmap(m_hEISAlgoLib);
    // Cleared whether or not the unmapping worked, so a second Unload returns success without
    // unmapping the same handle twice.
    m_hEISAlgoLib = nullptr;
    if (unmapResult != 0) {
        LOG_EIS_ERROR_IN(kFnUnLoadLib, "%s Uninitialize Failed to unmap lib %s: %d", identifier,
                         pEIS3LibName != nullptr ? pEIS3LibName : "", unmapResult);
        return kZubFailed;
    }
    return kZubSuccess;
}

