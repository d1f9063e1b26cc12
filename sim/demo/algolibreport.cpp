/*
 * Turns an error line logged by the node into a sentence about the algorithm library at fault.
 * ExplainAlgorithmError first asks MissingFunctions for functions shown as null, then looks for a
 * failed initialisation, and returns an empty string when neither is found.
 */
#include "sim/demo/algolibreport.h"

#include <cctype>

#include "node/eisv3algolib.h"

namespace zubdemo {

namespace {

// The node's names for the library's functions, as its line prints them, and the names the
// library exports them by.
struct Function {
    const char* node;
    const char* exported;
};
#define ZUBDEMO_FUNCTION(type, member, name) {#member, name},
// Built from the node header's own function list, so a function added there is known here without
// an edit.
constexpr Function kFunctions[] = {EISV3_ALGO_FUNCTIONS(ZUBDEMO_FUNCTION)};
#undef ZUBDEMO_FUNCTION

constexpr char kMissing[] = "Error Initializing one or more function pointers in Library: ";
constexpr char kInitFailed[] = "Algorithm Init Failed for exposure type: ";
constexpr char kNull[] = " (nil)";

// The cast matters because isalnum is undefined for negative char values.
bool NameCharacter(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_'; }

// Three names come out as "a, b and c", two as "a and b".
std::string Joined(const std::vector<std::string>& names) {
    std::string text;
    for (size_t i = 0; i < names.size(); ++i) {
        text += i == 0 ? "" : i + 1 == names.size() ? " and " : ", ";
        text += names[i];
    }
    return text;
}

}  // namespace

std::vector<std::string> MissingFunctions(const std::string& nodeLine) {
    std::vector<std::string> names;
    const size_t start = nodeLine.find(kMissing);
    if (start == std::string::npos) return names;
    // Each function's value follows its name and a space; the entries are not always separated,
    // so a name is what runs back from " (nil)" to its "m_".
    for (size_t at = nodeLine.find(kNull, start); at != std::string::npos; at = nodeLine.find(kNull, at + 1)) {
        size_t begin = at;
        while (begin > start && NameCharacter(nodeLine[begin - 1])) --begin;
        // The backward run can swallow the previous entry's value: in "0x7f10m_init (nil)" it
        // starts at "0x7f10", and this search moves on to "m_init". A run without "m_" is skipped.
        const size_t name = nodeLine.find("m_", begin);
        if (name == std::string::npos || name >= at) continue;
        const std::string node = nodeLine.substr(name, at - name);
        std::string exported = node;
        for (const Function& f : kFunctions) {
            if (node == f.node) exported = f.exported;
        }
        names.push_back(exported);
    }
    return names;
}

std::string ExplainAlgorithmError(const std::string& nodeLine, const std::string& library) {
    const std::vector<std::string> missing = MissingFunctions(nodeLine);
    if (!missing.empty()) {
        const bool one = missing.size() == 1;
        return "the algorithm library " + library + " lacks " + (one ? "the function " : "the functions ") +
               Joined(missing) + ", which the node needs (the node's line above shows " + (one ? "it" : "them") +
               " as \"(nil)\")";
    }
    const size_t init = nodeLine.find(kInitFailed);
    if (init != std::string::npos) {
        // Subtracting 1 leaves out the array's terminating zero, so the text starts right after
        // the marker and runs to the end of the line.
        return "the algorithm library " + library + " refused to initialise the stream's algorithm (its eis3_initialize "
               "failed, for exposure type " + nodeLine.substr(init + sizeof kInitFailed - 1) +
               "): the node has no algorithm instance, and the stream is not set up";
    }
    return std::string();
}

}  // namespace zubdemo
