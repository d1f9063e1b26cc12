#pragma once
// Text helpers of the demo's report: lines wrapped at word boundaries under a label, and request
// ids written as ranges.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zubdemo {

// Columns at which the header's texts and the explanations under a summary line start.
constexpr size_t kHeaderIndent = 9;
constexpr size_t kSummaryIndent = 23;

// Prints `label` padded to `indent` and `text` wrapped at word boundaries, continuation lines
// indented alike.
void PrintWrapped(const char* label, const std::string& text, size_t indent = kSummaryIndent);

// Request ids as ranges: "6-20", "1-3, 76-90".
std::string Ranges(const std::vector<uint64_t>& ids);

// A count with its noun: "1 request", "90 requests".
std::string Counted(uint64_t count, const char* one, const char* many);

// "request 7 is" or "requests 6-20 are".
std::string RequestsAre(const std::vector<uint64_t>& ids);

}  // namespace zubdemo
