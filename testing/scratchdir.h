#pragma once
// A scratch folder of this process for the files a test or benchmark writes: made under $TMPDIR
// (else /tmp) at first use and removed, with everything in it, when the process exits, and also
// when SIGINT or SIGTERM ends it (Ctrl-C on ctest, a kill; see scratchdir.cpp). Runs of two
// checkouts at once on one machine, and tests run in parallel, never share a file.
#include <string>

namespace zubtest {

// The folder, ending with '/'.
const std::string& ScratchDir();
// A file of that folder.
std::string ScratchPath(const std::string& name);

}  // namespace zubtest
