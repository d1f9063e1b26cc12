/*
 * Explains a failed node set-up on standard error, from the general to the particular. The result
 * code comes first, then each logged error with an explanation where one is known. After that the
 * errors are searched for the node's message about a library it could not load, and the file named
 * there is examined on disk and with the dynamic loader. Nothing is returned or changed; the
 * logged text is the only link to what the node tried.
 */
#include "sim/demo/setupfailure.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <cstdio>

#include "platform/zubnodeinterface.h"
#include "sim/demo/algolibreport.h"
#include "sim/demo/demooptions.h"
#include "sim/demo/outputfile.h"

namespace zubdemo {

namespace {

const char* ResultName(uint32_t result) {
    switch (result) {
        case kZubFailed: return "failed";
        case kZubVersionMismatch: return "version mismatch";
        case kZubBadSetupRequest: return "bad set-up request";
        case kZubInvalidArg: return "invalid argument";
        case kZubMissingFunction: return "missing function";
        case kZubNoMemory: return "no memory";
        case kZubLibNotLoaded: return "library not loaded";
        default: return "unknown result";
    }
}

// Why the library at `path`, which the node tried, gave it no algorithm.
std::string WhyNotMapped(const std::string& path, const std::string& components) {
    const std::string folder = path.substr(0, path.rfind('/') + 1);
    struct stat st;
    // stat follows symbolic links, so a link to a folder passes as a folder.
    if (stat(components.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        return "there is no folder " + components + ", so it holds no algorithm library";
    }
    if (!PathExists(path)) return components + " holds no algorithm library (no " + path.substr(folder.size()) + ")";
    // RTLD_NOW resolves the library's undefined functions at once, so a missing one shows up here
    // as a load error instead of at a later call.
    void* lib = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    // dlerror describes the latest failure and clears it, so it is read right after dlopen and
    // only when that failed.
    const char* reason = lib == nullptr ? dlerror() : nullptr;
    // The null check matters because a std::string must not be built from a null pointer.
    const std::string why = "it does not load: " + std::string(reason != nullptr ? reason : "(no reason given)");
    if (lib != nullptr) dlclose(lib);
    return why;
}

// The first of the node's lines that says it could not map its library, with the file it tried
// and what is wrong with it.
void ReportLibraryNotMapped(const std::vector<std::string>& errors, const std::string& components) {
    static const char kLoading[] = "Error loading lib ";
    for (const std::string& e : errors) {
        const size_t at = e.find(kLoading);
        if (at == std::string::npos) continue;
        // The node names the file it tried, in the folder the host gave it (--components).
        const std::string path = e.substr(at + sizeof kLoading - 1);
        std::fprintf(stderr, "zubdemo: the node tried the algorithm library %s: %s\n", path.c_str(),
                     WhyNotMapped(path, components).c_str());
        std::fprintf(stderr, "zubdemo: --components names the folder of %s (default %s)\n", kAlgorithmLibrary,
                     ZUB_EISALGO_DIR);
        // One report is enough: later messages of the same kind are not examined.
        return;
    }
}

}  // namespace

void ReportSetupFailure(uint32_t result, const std::vector<std::string>& errors, const std::string& components) {
    std::fprintf(stderr, "zubdemo: node set-up failed with %u (%s)\n", result, ResultName(result));
    const std::string library = components + "/" + kAlgorithmLibrary;
    for (const std::string& e : errors) {
        std::fprintf(stderr, "zubdemo: node error: %s\n", e.c_str());
        // An empty explanation means there is nothing to add to the node's own words.
        const std::string why = ExplainAlgorithmError(e, library);
        if (!why.empty()) std::fprintf(stderr, "zubdemo: %s\n", why.c_str());
    }
    ReportLibraryNotMapped(errors, components);
    // With no error logged, the result code is all that was printed, so the reader is pointed to
    // the full log.
    if (errors.empty()) std::fprintf(stderr, "zubdemo: VEXO_LOG_STDERR=1 shows the node's log\n");
}

}  // namespace zubdemo
