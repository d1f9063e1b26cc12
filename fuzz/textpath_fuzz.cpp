// Fuzz target: text paths, mode paths and control-value strings against a real tuning set
// manager. Each input is a file byte and lines of text; the byte picks one of the module files
// of the seed set (every generated module, written by the test writer), which a fresh manager
// loads; every line then goes to the manager's text interface:
//   G<mode path>:<module path>:<members>   GetValue        S<mode>:<module>:<member>=<value>  SetValue
//   I<mode path>:<path>                    GetInfo         M<mode path>   path round trip, shorthand, children
//   C<text> / T<text>                      control / trigger values, read back as text and lists
//   any other line                         all of the above with the line as each text
// The inputs are short texts, so mutation works on the paths and values themselves.
//
// Local campaign (clang; seeds from tuningfile_seeds --textpath):
//   cmake --preset fuzz && cmake --build build/fuzz --target textpath_fuzz tuningfile_seeds
//   build/fuzz/fuzz/tuningfile_seeds --textpath corpus-text/
//   build/fuzz/fuzz/textpath_fuzz corpus-text/ -max_total_time=240 -timeout=10
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "testing/recordseeds.h"
#include "platform/vexoalloc.h"
#include "testing/setmanagerprobe.h"
#include "tuning/parser/parameterctvalue.h"
#include "tuning/parser/parameterparserinfo.h"
#include "tuning/parser/parametersetmanager.h"
#include "tuning/parser/plist.h"

namespace {

constexpr size_t kMaxLines = 32;
constexpr unsigned int kOutSize = 16384;

// The files of the tuning set manager in the seed set.
const std::vector<std::vector<uint8_t>>& Files() {
    static const std::vector<std::vector<uint8_t>> files = [] {
        std::vector<std::vector<uint8_t>> out;
        for (auto& seed : zubfuzz::ModuleFiles()) {
            if (seed.manager == zubfuzz::SeedManager::Tuning && seed.bytes.size() < 65536) {
                out.push_back(std::move(seed.bytes));
            }
        }
        return out;
    }();
    return files;
}

// The text split at its first two ':' (mode path, module, rest).
struct Parts {
    std::string mode, module, rest;
};
Parts Split(const std::string& text) {
    Parts p;
    const size_t first = text.find(':');
    p.mode = text.substr(0, first);
    if (first == std::string::npos) return p;
    const size_t second = text.find(':', first + 1);
    p.module = text.substr(first + 1, second == std::string::npos ? std::string::npos : second - first - 1);
    if (second != std::string::npos) p.rest = text.substr(second + 1);
    return p;
}

void ModePath(ParameterSetManager& m, const std::string& path, std::vector<char>& out) {
    PList<TuningMode> branch(4);
    if (ParameterSetManager::GetModeBranchFromPath(path.c_str(), branch)) {
        char text[ParameterSetManager::kModePathSize] = {};
        ParameterSetManager::GetPathFromModeBranch(branch.m_items, branch.m_count, text, sizeof text);
        PList<ParameterParserInfo> listing(1);
        m.GetInfo(branch.m_items, branch.m_count, nullptr, listing);
    }
    IParameterDataAPI& api = m;
    api.GetModeShorthand(path.c_str(), out.data(), static_cast<unsigned int>(out.size()));
    unsigned char children[1024];
    api.GetChildModes(path.c_str(), children, sizeof children);
}

void Controls(ParameterSetManager& m, char kind, const std::string& text, std::vector<char>& out) {
    IParameterDataAPI& api = m;
    PList<ParameterCTValue> list(1);
    if (kind == 'C') {
        m.SetControlValues(text.c_str());
        api.GetControlValues(out.data(), static_cast<unsigned int>(out.size()));
        m.GetControlValues(list);
        m.SetTriggerValues(list);
    } else {
        m.SetTriggerValues(text.c_str());
        api.GetTriggerValues(out.data(), static_cast<unsigned int>(out.size()));
        m.GetTriggerValues(list);
        m.SetControlValues(list);
    }
}

void RunLine(ParameterSetManager& m, const std::string& line, std::vector<char>& out) {
    IParameterDataAPI& api = m;
    const std::string body = line.size() > 1 ? line.substr(1) : std::string();
    // Output room: the whole buffer, or a small one now and then to reach the cut-offs.
    const unsigned int room = (line.size() % 5u == 4u) ? 24u : static_cast<unsigned int>(out.size());
    switch (line.empty() ? '\0' : line[0]) {
        case 'G':
        case 'S':
        case 'I':
            zubtest::RunTextCommand(api, line, out.data(), room);
            break;
        case 'M':
            ModePath(m, body, out);
            break;
        case 'C':
        case 'T':
            Controls(m, line[0], body, out);
            break;
        default: {
            // The whole line as every kind of text.
            const Parts p = Split(line);
            api.GetValue(p.mode.c_str(), p.module.c_str(), p.rest.c_str(), out.data(), room);
            PList<ParameterParserInfo> listing(1);
            api.GetInfo(p.mode.c_str(), p.module.c_str(), listing);
            ModePath(m, line, out);
            Controls(m, 'C', line, out);
            Controls(m, 'T', line, out);
            break;
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<std::vector<uint8_t>>& files = Files();
    if (size == 0 || files.empty()) return 0;
    const int64_t before = Vexo::Alloc::Outstanding();
    {
        std::vector<uint8_t> file = files[data[0] % files.size()];
        zubtest::QuietTuningSetManager manager;
        manager.LoadBinaryParameters(file.data(), file.size());
        std::vector<char> out(kOutSize);
        const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
        size_t start = 0;
        for (size_t lines = 0; lines < kMaxLines && start <= text.size(); ++lines) {
            const size_t end = text.find('\n', start);
            RunLine(manager, text.substr(start, end == std::string::npos ? std::string::npos : end - start), out);
            if (end == std::string::npos) break;
            start = end + 1;
        }
    }
    // Every block of the framework allocator taken for this input is given back.
    if (Vexo::Alloc::Outstanding() != before) std::abort();
    return 0;
}
