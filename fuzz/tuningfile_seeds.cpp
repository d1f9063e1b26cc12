// Writes a seed corpus into a folder: for tuningfile_fuzz (default) the writer's files of every
// version and alignment and the module files of every generated module; with --setmanager the
// inputs of setmanager_fuzz built from those module files (whole layouts and script forms); with
// --textpath the inputs of textpath_fuzz; with --lirvak framed requests of every command for
// lirvak_fuzz.
#include <cstdio>
#include <cstring>
#include <string>

#include "testing/recordseeds.h"
#include "testing/setmanagerprobe.h"
#include "testing/tuningfileprobe.h"
#include "testing/tuningfilewriter.h"
#include "tuning/livetuning/lirvakprotocol.h"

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

// One framed live-tuning request.
std::vector<uint8_t> Request(uint16_t command, const std::string& payload, uint32_t id) {
    std::vector<uint8_t> packet(Lirvak::kRequestHeaderSize);
    Lirvak::WriteU16(packet.data() + Lirvak::kTagOffset, Lirvak::kStartTag);
    Lirvak::WriteU16(packet.data() + Lirvak::kCommandOffset, command);
    Lirvak::WriteU16(packet.data() + Lirvak::kLengthOffset,
                     static_cast<uint16_t>(Lirvak::kRequestHeaderSize + payload.size()));
    Lirvak::WriteU32(packet.data() + Lirvak::kRequestIdOffset, id);
    packet.insert(packet.end(), payload.begin(), payload.end());
    return packet;
}

// Inputs of lirvak_fuzz: a read-size byte (bit 7: a custom-command handler), then requests.
std::vector<std::vector<uint8_t>> LirvakSeeds() {
    const std::string module = "versions00004_sw";
    const std::pair<uint16_t, std::string> requests[] = {
        {Lirvak::kDeviceInfo, ""},
        {Lirvak::kActiveModes, ""},
        {Lirvak::kControlValues, ""},
        {Lirvak::kModes, "0.0|2.2"},
        {Lirvak::kInfo, "0.0|2.2:" + module},
        {Lirvak::kInfo, "0.0:" + module + ":module_version"},
        {Lirvak::kGetValues, "0.0|2.2:" + module + ":module_version"},
        {Lirvak::kGetValues, "0.0:" + module + ":module_version.major_revision,module_version.minor_revision"},
        {Lirvak::kSetValues, "0.0|2.2:" + module + ":module_version.minor_revision=3"},
        {Lirvak::kTriggerValues, ""},
        {Lirvak::kCustom, "custom payload"},
    };
    std::vector<std::vector<uint8_t>> seeds;
    std::vector<uint8_t> all = {0x80 | 8};
    uint32_t id = 1;
    for (const auto& r : requests) {
        const std::vector<uint8_t> packet = Request(r.first, r.second, id++);
        for (uint8_t readSize : {uint8_t{0x80 | 60}, uint8_t{0}}) {
            std::vector<uint8_t> seed = {readSize};
            seed.insert(seed.end(), packet.begin(), packet.end());
            seeds.push_back(seed);
        }
        all.insert(all.end(), packet.begin(), packet.end());
    }
    seeds.push_back(all);
    return seeds;
}

// Text lines of textpath_fuzz for one module name.
std::string TextFor(const std::string& module) {
    return "M0.0|2.2|3.1\n"
           "C0=1,1=2.5,2=3\n"
           "T0=2,1=1\n"
           "G0.0|2.2:" + module + ":\n"
           "G0.0:" + module + "\n"
           "I0.0|2.2:" + module + "\n"
           "I0.0\n"
           "S0.0|2.2:" + module + ":enable=1\n"
           "0.0|2.2:" + module;
}

// The command line, [--setmanager | --textpath | --lirvak] <corpus folder>: false when it is not
// that. A folder is not an option: one whose name starts with '-' is named as ./-name.
bool ReadCommandLine(int argc, char** argv, std::string* mode, std::string* folder) {
    *mode = argc == 3 ? argv[1] : "";
    if (argc != 2 && argc != 3) return false;
    if (argc == 3 && *mode != "--setmanager" && *mode != "--textpath" && *mode != "--lirvak") return false;
    *folder = argv[argc - 1];
    return folder->compare(0, 1, "-") != 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::string mode, folder;
    if (!ReadCommandLine(argc, argv, &mode, &folder)) {
        const bool help = argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0);
        std::fprintf(help ? stdout : stderr, "usage: %s [--setmanager | --textpath | --lirvak] <corpus folder>\n",
                     argv[0]);
        if (!help) return 2;
        if (std::fflush(stdout) == 0) return 0;
        std::perror("tuningfile_seeds: cannot write the usage");
        return 1;
    }
    const bool setManager = mode == "--setmanager";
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
    if (mode == "--lirvak") {
        const auto seeds = LirvakSeeds();
        for (size_t i = 0; i < seeds.size(); ++i) {
            if (!write("lirvak_" + std::to_string(i), seeds[i])) return 1;
        }
        std::printf("%zu seeds written to %s\n", written, folder.c_str());
        return 0;
    }
    const auto modules = zubfuzz::ModuleFiles();
    if (mode == "--textpath") {
        // textpath_fuzz picks among the tuning set manager's files under 64 KiB, in this order.
        size_t index = 0;
        for (const auto& seed : modules) {
            if (seed.manager != zubfuzz::SeedManager::Tuning || seed.bytes.size() >= 65536) continue;
            const std::string module = seed.name.substr(0, seed.name.rfind("_v"));
            const std::string text = TextFor(seed.name.compare(0, 4, "all_") == 0 ? "" : module);
            std::vector<uint8_t> input = {static_cast<uint8_t>(index++)};
            input.insert(input.end(), text.begin(), text.end());
            if (index <= 256 && !write("text_" + seed.name, input)) return 1;
        }
    } else if (!setManager) {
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
            // The family of the rounds after an update and the module of the member walk vary too.
            const std::string script = ScriptFor(seed.name.compare(0, 4, "all_") == 0 ? "" : module) + "\nA" +
                                       std::to_string((i / 4) % zubtest::ProbeFamily::kCount) + "\nW" +
                                       std::to_string(i % 3);
            // Large records update with a copy of their own file (an empty update part); small
            // ones with the next file of the same set manager (a different tree of values).
            const auto& next = modules[(i + 1) % modules.size()];
            const bool small = seed.bytes.size() < 16384 && next.bytes.size() < 16384;
            const std::vector<uint8_t> update =
                small && next.manager == seed.manager ? next.bytes : std::vector<uint8_t>();
            // Whole layouts, every tenth file, and the script form of every file (its index in
            // two bytes, the flags, the script). The whole layouts take source byte 0xF0 (the slim
            // tuning set manager), every fiftieth file's 0xFC (the whole one), plus the family of
            // work of setmanager_fuzz in the low two bits; the script forms' flags the family in
            // their manager bits.
            const uint8_t family = static_cast<uint8_t>(i % zubtest::ProbeFamily::kCount);
            auto raw = [&](uint8_t flags) {
                const uint8_t source = static_cast<uint8_t>(i % 50 == 0 ? 0xFC : 0xF0);
                std::vector<uint8_t> input = {static_cast<uint8_t>(source | ((i / 10) % zubtest::ProbeFamily::kCount))};
                const std::vector<uint8_t> layout = zubtest::MakeSetManagerInput(flags, seed.bytes, update, script);
                input.insert(input.end(), layout.begin(), layout.end());
                return input;
            };
            if (i % 10 == 0 && (!write("sm_" + seed.name, raw(manager | F::kUpdate)) ||
                                !write("sm_lazy_" + seed.name,
                                       raw(manager | F::kLazy | F::kReload | F::kUpdate | F::kUpdateTwice)))) {
                return 1;
            }
            const uint8_t flags = static_cast<uint8_t>(F::kUpdate | (i % 3 == 0 ? F::kScriptFirst : 0) | family);
            std::vector<uint8_t> scriptForm = {static_cast<uint8_t>(i >> 8), static_cast<uint8_t>(i & 0xFF), flags};
            scriptForm.insert(scriptForm.end(), script.begin(), script.end());
            if ((i >> 8) < 0xF0 && !write("sm_script_" + seed.name, scriptForm)) return 1;
        }
    }
    std::printf("%zu seeds written to %s\n", written, folder.c_str());
    return 0;
}
