#include "sim/demo/errorlines.h"

#include <cstdint>

#include "platform/vexolog.h"

namespace zubdemo {

namespace {

// Collects the error lines logged, without the source position.
void CollectErrors(void* context, uint32_t, const char* level, uint32_t, const char* text) {
    if (level == nullptr || level[0] != 'E' || text == nullptr) return;
    std::string line = text;
    // The loader writes "file.cpp:line: text", the node "[level][group] file.cpp:line Function() text".
    // The position ends with the line number: a ": " further on belongs to the text.
    const size_t position = line.find(".cpp:");
    if (position != std::string::npos) {
        size_t after = line.find_first_not_of("0123456789", position + 5);
        if (after != std::string::npos && line.compare(after, 2, ": ") == 0) {
            line.erase(0, after + 2);
        } else if ((after = line.find("() ", position)) != std::string::npos) {
            line.erase(0, after + 3);
        }
    }
    while (!line.empty() && (line.back() == '\n' || line.back() == ' ')) line.pop_back();
    static_cast<std::vector<std::string>*>(context)->push_back(line);
}

}  // namespace

std::vector<std::string> ErrorsLoggedDuring(const std::function<void()>& call) {
    std::vector<std::string> lines;
    void* previousContext = nullptr;
    const Vexo::Log::Sink previous = Vexo::Log::SetSink(CollectErrors, &lines, &previousContext);
    call();
    Vexo::Log::SetSink(previous, previousContext);
    return lines;
}

}  // namespace zubdemo
