#pragma once
// Temporary files the demo host removes when SIGINT or SIGTERM ends it (Ctrl-C, kill): their
// paths are recorded beforehand, and the handler only unlinks them (async-signal-safe) and then
// ends the process by the same signal, so that its parent sees the usual status (130, 143).
namespace zubdemo {

// Installs the handlers; a signal the host was started with ignored (a background job) stays
// ignored.
void RemoveTemporariesOnSignal();

// Records `path` for removal on a signal; a handle for ForgetTemporary, or -1 when it cannot
// (no free place, or the path too long). Called from the main thread only.
int RecordTemporary(const char* path);

// The file of `handle` is gone or kept: a signal no longer removes it.
void ForgetTemporary(int handle);

}  // namespace zubdemo
