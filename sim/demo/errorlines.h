#pragma once
// The error lines logged during a call (the set-manager loader's or the node's reasons), without
// their source positions, for the demo's own messages.
#include <functional>
#include <string>
#include <vector>

namespace zubdemo {

// Runs `call`; the error lines logged meanwhile, in order.
std::vector<std::string> ErrorsLoggedDuring(const std::function<void()>& call);

}  // namespace zubdemo
