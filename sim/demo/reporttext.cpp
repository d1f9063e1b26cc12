/*
 * Builds the wording the report's parts share and wraps long explanations on standard output.
 * PrintWrapped fills one line at a time, and only the first carries the label. RequestsAre relies
 * on Ranges for its ids.
 */
#include "sim/demo/reporttext.h"

#include <cstdio>

namespace zubdemo {

namespace {

// The width the wrapped lines keep within.
constexpr size_t kWidth = 110;

}  // namespace

void PrintWrapped(const char* label, const std::string& text, size_t indent) {
    std::string line = label;
    // Pads a short label and cuts a long one, so the text starts at the same column on each line.
    line.resize(indent, ' ');
    size_t begin = 0;
    while (begin < text.size()) {
        size_t end = text.size();
        if (line.size() + (end - begin) > kWidth) {
            const size_t room = kWidth > line.size() ? kWidth - line.size() : 0;
            // With an indent of 23 the room is 87 characters; a space just after them still
            // counts, as it is not printed.
            const size_t space = text.rfind(' ', begin + room);
            // A word longer than the room is printed whole, past the width, rather than split.
            end = space != std::string::npos && space > begin ? space : text.find(' ', begin + room);
            if (end == std::string::npos) end = text.size();
        }
        std::printf("%s%s\n", line.c_str(), text.substr(begin, end - begin).c_str());
        begin = end;
        while (begin < text.size() && text[begin] == ' ') ++begin;
        line.assign(indent, ' ');
    }
}

// Expects ascending ids: only a neighbour exactly one higher extends a range, so 1, 2, 3, 76 gives
// "1-3, 76".
std::string Ranges(const std::vector<uint64_t>& ids) {
    std::string text;
    size_t shown = 0;
    for (size_t i = 0; i < ids.size();) {
        size_t j = i;
        while (j + 1 < ids.size() && ids[j + 1] == ids[j] + 1) ++j;
        // Eight ranges are written; a ninth becomes ", ..." and ends the list.
        if (++shown > 8) {
            text += ", ...";
            break;
        }
        if (!text.empty()) text += ", ";
        text += std::to_string(ids[i]);
        if (j > i) text += "-" + std::to_string(ids[j]);
        i = j + 1;
    }
    return text;
}

std::string Counted(uint64_t count, const char* one, const char* many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

std::string RequestsAre(const std::vector<uint64_t>& ids) {
    return ids.size() == 1 ? "request " + Ranges(ids) + " is" : "requests " + Ranges(ids) + " are";
}

}  // namespace zubdemo
