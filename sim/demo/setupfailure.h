#pragma once
// Why the node's set-up failed, on standard error: its result, the errors it logged and, when it
// could not map its algorithm library, the file it looked for in the components folder and what
// is wrong with it.
#include <cstdint>
#include <string>
#include <vector>

namespace zubdemo {

void ReportSetupFailure(uint32_t result, const std::vector<std::string>& errors, const std::string& components);

}  // namespace zubdemo
