#include "sim/demo/signalcleanup.h"

#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstring>

namespace zubdemo {

namespace {

// The tuning file, the CSV's and a written tuning file's new files: at most three at once.
constexpr int kPlaces = 4;
constexpr size_t kLongestPath = 4096;

// A place is read by the handler, on whichever thread the signal arrives, only while `used` is
// set: the path is complete before it is set and is not changed until it is cleared.
struct Place {
    char path[kLongestPath];
    std::atomic<bool> used{false};
};
Place g_places[kPlaces];
std::atomic<bool> g_unfinishedLine{false};

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGPIPE};

static_assert(std::atomic<bool>::is_always_lock_free, "the handler reads the flags");

extern "C" void RemoveAndEnd(int signal) {
    for (Place& place : g_places) {
        if (place.used.load()) unlink(place.path);
    }
    if (g_unfinishedLine.load()) {
        // Nothing is left to do if the newline cannot be written.
        [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, "\n", 1);
    }
    // The handler was reset to the default on entry (SA_RESETHAND): the signal raised again is
    // delivered once the handler returns and ends the process by it.
    raise(signal);
}

}  // namespace

void RemoveTemporariesOnSignal() {
    for (int signal : kSignals) {
        struct sigaction previous = {};
        if (sigaction(signal, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN) continue;
        struct sigaction action = {};
        action.sa_handler = RemoveAndEnd;
        action.sa_flags = SA_RESETHAND;
        sigemptyset(&action.sa_mask);
        for (int other : kSignals) sigaddset(&action.sa_mask, other);
        sigaction(signal, &action, nullptr);
    }
}

int RecordTemporary(const char* path) {
    const size_t length = std::strlen(path);
    if (length >= kLongestPath) return -1;
    for (int i = 0; i < kPlaces; ++i) {
        if (g_places[i].used.load()) continue;
        std::memcpy(g_places[i].path, path, length + 1);
        g_places[i].used.store(true);
        return i;
    }
    return -1;
}

void ForgetTemporary(int handle) {
    if (handle >= 0 && handle < kPlaces) g_places[handle].used.store(false);
}

void MarkUnfinishedLine(bool unfinished) { g_unfinishedLine.store(unfinished); }

}  // namespace zubdemo
