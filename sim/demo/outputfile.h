#pragma once
// The files the demo host writes. An output file's path is checked before the run: an existing
// file is refused unless replacing it was asked for, and so is anything but a regular file. The
// content goes to a new file beside it, created at once (so an unwritable folder, /proc or /sys,
// is found before the run), that takes the path's place when complete: linked in where nothing
// may be replaced, renamed over the old file where replacing was asked for. A signal that ends the
// host removes the new file, and a temporary file too (see signalcleanup.h).
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace zubdemo {

class OutputFile {
public:
    OutputFile() = default;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile();  // a file not committed is removed

    // Checks `path` and creates the new file beside it; false with the reason.
    bool Prepare(const std::string& path, bool replace, std::string* error);
    FILE* Stream() const { return m_stream; }
    // Completes the file and puts it at the path; false with the reason (the path is untouched).
    bool Commit(std::string* error);

private:
    std::string m_path;
    std::string m_temporary;
    bool m_replace = false;
    FILE* m_stream = nullptr;
    int m_signalHandle = -1;
};

// A uniquely named file in TMPDIR (or /tmp), removed when the host ends, also by a signal: the
// tuning file the demo writes when none is named.
class TemporaryFile {
public:
    TemporaryFile() = default;
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    ~TemporaryFile();

    // Creates the file with `bytes`; false with the folder or file and the reason when it cannot.
    bool Create(const std::vector<uint8_t>& bytes, std::string* error);
    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
    int m_signalHandle = -1;
};

// True when `path` names an existing file system entry.
bool PathExists(const std::string& path);

// True when `a` and `b` name the same file: the same existing file, or, where either does not
// exist yet, the same name in the same folder.
bool SameFile(const std::string& a, const std::string& b);

}  // namespace zubdemo
