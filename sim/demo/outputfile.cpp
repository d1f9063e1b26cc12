/*
 * Writes files so that a reader of the final path does not meet a half-written one. Prepare
 * creates a temporary file beside the target and records it for removal on a signal, the caller
 * writes to Stream, and Commit closes the file and moves it into place. A non-empty m_temporary
 * means there is still a file to remove, which the destructor does after a failed or omitted
 * Commit. TemporaryFile uses the same recording but keeps its file until it is destroyed.
 */
#include "sim/demo/outputfile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "sim/demo/signalcleanup.h"

namespace zubdemo {

namespace {

std::string Reason(const std::string& path, int error) { return path + ": " + std::strerror(error); }

}  // namespace

bool PathExists(const std::string& path) {
    struct stat st;
    // lstat does not follow a symbolic link, so a link whose target is missing still counts as
    // existing.
    return lstat(path.c_str(), &st) == 0;
}

namespace {

// The folder part of a path ("." when it has none) and its last component.
void Split(const std::string& path, std::string* folder, std::string* name) {
    // "out/a.csv" gives "out" and "a.csv", "/a.csv" gives "/" and "a.csv", and "a.csv" gives "."
    // and "a.csv".
    const size_t slash = path.rfind('/');
    *folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    *name = slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

bool SameFile(const std::string& a, const std::string& b) {
    struct stat sa, sb;
    const bool hasA = stat(a.c_str(), &sa) == 0, hasB = stat(b.c_str(), &sb) == 0;
    // Device and inode together identify a file, so two hard links, or a symbolic link and its
    // target, are the same file.
    if (hasA && hasB) return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
    if (hasA != hasB) return false;
    std::string folderA, nameA, folderB, nameB;
    Split(a, &folderA, &nameA);
    Split(b, &folderB, &nameB);
    if (nameA != nameB) return false;
    // Folders are compared by identity too, so different spellings of one folder match; only when
    // either cannot be read does the text decide.
    if (stat(folderA.c_str(), &sa) != 0 || stat(folderB.c_str(), &sb) != 0) return folderA == folderB;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

OutputFile::~OutputFile() {
    if (m_stream != nullptr) std::fclose(m_stream);
    // The file is removed before its record is dropped, so a signal arriving in between still
    // finds it recorded.
    if (!m_temporary.empty()) unlink(m_temporary.c_str());
    ForgetTemporary(m_signalHandle);
}

bool OutputFile::Prepare(const std::string& path, bool replace, std::string* error) {
    struct stat st;
    if (path.empty() || path.back() == '/') {
        *error = path + ": not a file name";
        return false;
    }
    // A path that does not exist yet is fine. Any other failure of stat ends here with its reason,
    // as it leaves unknown what is at the path.
    if (stat(path.c_str(), &st) == 0) {
        if (!S_ISREG(st.st_mode)) {
            *error = path + ": not a regular file";
            return false;
        }
        if (!replace) {
            *error = path + " exists (--overwrite replaces it)";
            return false;
        }
    } else if (errno != ENOENT) {
        *error = Reason(path, errno);
        return false;
    }
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    // The new file must be in the target's folder because rename and link do not work across file
    // systems. "out/a.csv" gives "out/.a.csv.XXXXXX", whose last six characters mkstemp replaces
    // in place.
    std::string temporary = folder + "." + name + ".XXXXXX";
    const int fd = mkstemp(&temporary[0]);
    if (fd < 0) {
        *error = path + ": cannot create a file in " + (folder.empty() ? std::string(".") : folder) + ": " +
                 std::strerror(errno);
        return false;
    }
    // The mask can only be read by setting it, hence the second call to restore it. mkstemp
    // creates the file for its owner alone; with a mask of 022 this widens it to 0644, as for an
    // ordinarily created file.
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);
    m_stream = fdopen(fd, "wb");
    if (m_stream == nullptr) {
        *error = Reason(temporary, errno);
        close(fd);
        unlink(temporary.c_str());
        return false;
    }
    // The members are set only once everything has succeeded, so a failed call leaves the
    // destructor nothing to clean up.
    m_path = path;
    m_temporary = temporary;
    m_replace = replace;
    m_signalHandle = RecordTemporary(m_temporary.c_str());
    return true;
}

bool OutputFile::Commit(std::string* error) {
    if (m_stream == nullptr) {
        *error = m_path + ": not prepared";
        return false;
    }
    // The error flag has to be read before fclose ends the stream. fclose also flushes, so a full
    // disk may show only in its result. An earlier write's errno is no longer known by then, which
    // is why EIO is reported for it.
    const bool written = std::ferror(m_stream) == 0;
    const int closed = std::fclose(m_stream);
    m_stream = nullptr;
    if (!written || closed != 0) {
        *error = Reason(m_path, written ? errno : EIO);
        return false;
    }
    if (m_replace) {
        if (rename(m_temporary.c_str(), m_path.c_str()) != 0) {
            *error = Reason(m_path, errno);
            return false;
        }
    } else {
        // Linking fails where a file appeared at the path meanwhile: nothing is replaced.
        if (link(m_temporary.c_str(), m_path.c_str()) != 0) {
            *error = Reason(m_path, errno);
            return false;
        }
        // After the link the content has two names; this drops the temporary one.
        unlink(m_temporary.c_str());
    }
    ForgetTemporary(m_signalHandle);
    m_signalHandle = -1;
    // An empty name tells the destructor that the file has been handed over.
    m_temporary.clear();
    return true;
}

TemporaryFile::~TemporaryFile() {
    if (!m_path.empty()) unlink(m_path.c_str());
    ForgetTemporary(m_signalHandle);
}

bool TemporaryFile::Create(const std::vector<uint8_t>& bytes, std::string* error) {
    const char* dir = std::getenv("TMPDIR");
    const bool named = dir != nullptr && *dir != '\0';
    const std::string folder = named ? dir : "/tmp";
    std::string name = folder + "/zubdemo_tuning_XXXXXX";
    const int fd = mkstemp(&name[0]);
    if (fd < 0) {
        *error = "in " + folder + (named ? " (TMPDIR)" : "") + ": " + std::strerror(errno);
        return false;
    }
    // Set as soon as the file exists, so that the destructor removes it after any of the failures
    // below.
    m_path = name;
    m_signalHandle = RecordTemporary(m_path.c_str());
    FILE* file = fdopen(fd, "wb");
    if (file == nullptr) {
        *error = Reason(m_path, errno);
        close(fd);
        return false;
    }
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // fclose can change errno, so the reason of a failed write is saved first.
    const int writeError = errno;
    const bool closed = std::fclose(file) == 0;
    if (written && closed) return true;
    *error = Reason(m_path, written ? errno : writeError);
    return false;
}

}  // namespace zubdemo
