#pragma once
// Temporary files the demo host removes when an interrupt ends it (SIGINT, SIGTERM, SIGHUP or
// SIGQUIT: Ctrl-C, a kill, a hang-up, Ctrl-\ on a terminal), or SIGPIPE (its output closed: the
// reader of a pipe ended, as `| head -1` does): their paths are recorded beforehand, and the
// handler only unlinks them (async-signal-safe) and then ends the process by the same signal, so
// that its parent sees the usual status (130, 143, 129, 131, 141).
//
// From the stream's start until the report's last line is out, the interrupts interrupt the run
// instead: the handler only notes the signal, the host looks for it between groups of requests,
// after the summary and once the node is torn down, ends its report with a line that says how far
// it ran and then ends by that signal (EndBySignal), the rows printed so far kept. A second signal
// ends the host at once. Once the last line is out, an interrupt comes too late to change the
// report: it is ignored, and the host ends as the report says.
namespace zubdemo {

// Installs the handlers; a signal the host was started with ignored (a background job, or a
// parent that ignores SIGPIPE) stays ignored.
void RemoveTemporariesOnSignal();

// From now on the interrupts are noted (CaughtInterrupt), until IgnoreInterrupts.
void CatchInterrupts();
// The signal noted since CatchInterrupts, 0 when none.
int CaughtInterrupt();
// From now on the interrupts are ignored (a closed output still ends the host).
void IgnoreInterrupts();

// Removes the recorded temporary files, ends the unfinished line and ends the host by `signal`.
[[noreturn]] void EndBySignal(int signal);

// While set, standard error holds a line not yet ended (the progress line on a terminal): a
// signal ends it with a newline before ending the host, so the shell's prompt starts a line.
void MarkUnfinishedLine(bool unfinished);
// Ends that line now, if one is unfinished.
void EndUnfinishedLine();

// Records `path` for removal on a signal; a handle for ForgetTemporary, or -1 when it cannot
// (no free place, or the path too long). Called from the main thread only.
int RecordTemporary(const char* path);

// The file of `handle` is gone or kept: a signal no longer removes it.
void ForgetTemporary(int handle);

}  // namespace zubdemo
