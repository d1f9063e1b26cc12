// Writes a seed corpus into a folder: for tuningfile_fuzz (default) the writer's files of every
// version and alignment and the module files of every generated module; with --setmanager the
// inputs of setmanager_fuzz built from those module files (flags, update buffer and script).
#include <cstdio>
#include <cstring>
#include <string>

#include "fuzz/recordseeds.h"
#include "testing/setmanagerprobe.h"
#include "testing/tuningfileprobe.h"
#include "testing/tuningfilewriter.h"

namespace {

// A script touching each kind of command, with names from the file's first module.
std::string ScriptFor(const std::string& module) {
    return "M0.0|2.2|3.1\n"
           "C0=1,1=2.5,2=3\n"
           "T0=2,1=1\n"
           "V0\n"
           "V-1.5\n"
           "G0.0|2.2:" + module + ":\n"
           "G0.0:" + module + "\n"
           "I0.0|2.2:" + module + "\n"
           "S0.0|2.2:" + module + ":enable=1\n"
           "L3" + "0.0\n"
           "L4" + "0.0|2.2:" + module + "\n"
           "L5" + "0.0|2.2:" + module + ":" + "\n"
           "L6" + "0.0|2.2:" + module + ":enable=0" + "\n"
           "L1\n"
           "L2\n"
           "U0.0|2.2";
}

}  // namespace

int main(int argc, char** argv) {
    const bool setManager = argc == 3 && std::strcmp(argv[1], "--setmanager") == 0;
    if (argc != 2 && !setManager) {
        std::fprintf(stderr, "usage: %s [--setmanager] <corpus folder>\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[argc - 1];
    size_t written = 0;
    auto write = [&](const std::string& name, const std::vector<uint8_t>& bytes) {
        const std::string path = folder + "/" + name + ".bin";
        if (!zubtest::TuningFileWriter::WriteBytes(path, bytes)) {
            std::fprintf(stderr, "cannot write %s\n", path.c_str());
            return false;
        }
        ++written;
        return true;
    };
    const auto modules = zubfuzz::ModuleFiles();
    if (!setManager) {
        const auto seeds = zubtest::TuningFileSeeds();
        for (size_t i = 0; i < seeds.size(); ++i) {
            if (!write("seed_" + std::to_string(i), seeds[i])) return 1;
        }
        for (const auto& seed : modules) {
            if (!write("module_" + seed.name, seed.bytes)) return 1;
        }
    } else {
        namespace F = zubtest::SetManagerFlags;
        for (size_t i = 0; i < modules.size(); ++i) {
            const auto& seed = modules[i];
            const uint8_t manager = static_cast<uint8_t>(seed.manager);
            const std::string module = seed.name.substr(0, seed.name.rfind("_v"));
            const std::string script = ScriptFor(seed.name.compare(0, 4, "all_") == 0 ? "" : module);
            // Large records update with a copy of their own file (an empty update part); small
            // ones with the next file of the same set manager (a different tree of values).
            const auto& next = modules[(i + 1) % modules.size()];
            const bool small = seed.bytes.size() < 16384 && next.bytes.size() < 16384;
            const std::vector<uint8_t> update =
                small && next.manager == seed.manager ? next.bytes : std::vector<uint8_t>();
            if (!write("sm_" + seed.name, zubtest::MakeSetManagerInput(manager | F::kUpdate, seed.bytes, update, script))) {
                return 1;
            }
            if (!write("sm_lazy_" + seed.name,
                       zubtest::MakeSetManagerInput(manager | F::kLazy | F::kReload | F::kUpdate | F::kUpdateTwice,
                                                    seed.bytes, update, script))) {
                return 1;
            }
        }
    }
    std::printf("%zu seeds written to %s\n", written, folder.c_str());
    return 0;
}
