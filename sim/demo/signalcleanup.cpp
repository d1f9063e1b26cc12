#include "sim/demo/signalcleanup.h"

#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdio>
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

// The interrupts (Ctrl-C, a kill, a hang-up, Ctrl-\ on a terminal), and a closed output.
constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE};

// kEndAtOnce: the interrupts end the host in the handler; kCatching: the handler notes them;
// kIgnoring: the handler ignores them; any other value: the signal noted. The handler notes a
// signal by compare-exchange, so that it is noted only while the host catches.
constexpr int kEndAtOnce = -1;
constexpr int kCatching = 0;
constexpr int kIgnoring = -2;
std::atomic<int> g_caught{kEndAtOnce};

static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free,
              "the handler reads and moves the flags");

// Async-signal-safe: called in the handler, and by the main thread to end the host.
void RemoveAndEnd(int signal) {
    for (Place& place : g_places) {
        if (place.used.load()) unlink(place.path);
    }
    if (g_unfinishedLine.load()) {
        // Nothing is left to do if the newline cannot be written.
        [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, "\n", 1);
    }
    struct sigaction fallback = {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(signal, &fallback, nullptr);
    // In the handler the signal raised again is delivered once the handler returns; elsewhere at
    // once. Either way it ends the process by its default action.
    raise(signal);
}

extern "C" void OnSignal(int signal) {
    int expected = kCatching;
    if (signal != SIGPIPE && (g_caught.compare_exchange_strong(expected, signal) || expected == kIgnoring)) return;
    RemoveAndEnd(signal);
}

}  // namespace

void RemoveTemporariesOnSignal() {
    for (int signal : kSignals) {
        struct sigaction previous = {};
        if (sigaction(signal, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN) continue;
        struct sigaction action = {};
        action.sa_handler = OnSignal;
        // A noted signal returns to the call it interrupted: a write to the output goes on.
        action.sa_flags = SA_RESTART;
        sigemptyset(&action.sa_mask);
        for (int other : kSignals) sigaddset(&action.sa_mask, other);
        sigaction(signal, &action, nullptr);
    }
}

void CatchInterrupts() {
    int expected = kEndAtOnce;
    g_caught.compare_exchange_strong(expected, kCatching);
}

int CaughtInterrupt() {
    const int caught = g_caught.load();
    return caught > 0 ? caught : 0;
}

void IgnoreInterrupts() { g_caught.store(kIgnoring); }

void EndBySignal(int signal) {
    RemoveAndEnd(signal);
    _exit(128 + signal);  // not reached: the signal ended the process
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

void EndUnfinishedLine() {
    if (g_unfinishedLine.exchange(false)) std::fputc('\n', stderr);
}

}  // namespace zubdemo
