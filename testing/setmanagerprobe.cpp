#include "testing/setmanagerprobe.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <unordered_map>

#include "testing/scratchdir.h"
#include "testing/tuningfilewriter.h"
#include "tuning/generated/allmodules.h"
#include "tuning/livetuning/lirvakprotocol.h"
#include "tuning/livetuning/parameterlirvakworker.h"
#include "tuning/parser/modeentry.h"
#include "tuning/parser/parameterfilesymboltable.h"
#include "tuning/parser/parametermodule.h"
#include "tuning/parser/parameterparserinfo.h"
#include "tuning/records/recorddesc.h"
#include "tuning/records/recordlists.h"
#include "tuning/registry/bitmlsetmanager.h"
#include "tuning/registry/facedetectionsetmanager.h"
#include "tuning/registry/registerednames.h"
#include "tuning/registry/tuningsetmanager.h"
#include "tuning/sensor/imagesensormodulesetmanager.h"

namespace zubtest {

QuietTuningSetManager::QuietTuningSetManager() {
    delete m_liveTuningWorker;
    m_liveTuningWorker = nullptr;
}

bool QuietTuningSetManager::Update(unsigned char* buffer, unsigned long length) {
    return UpdateFromBuffer(buffer, length, &QuietTuningSetManager::Make);
}

RegistrySetManager* QuietTuningSetManager::Make() { return new QuietTuningSetManager(); }

namespace {

constexpr unsigned int kMaxBranches = 8;
constexpr unsigned int kMaxBranchLength = 12;
constexpr unsigned int kMaxScriptLines = 64;
constexpr unsigned int kMaxListing = 48;
constexpr int kMaxDepth = 6;
constexpr uint32_t kSmallArray = 32;
constexpr unsigned int kOutSize = 65536;

using Branch = std::vector<TuningMode>;

// Everything one run shares: the script, the text budget and the output buffer.
struct Run {
    std::vector<std::string> script;
    std::vector<std::string> values;  // V lines
    int textBudget = 0;
    int writeBudget = 0;
    int wholeBudget = 0;  // reads of whole large arrays and of whole structures (slow text)
    int textDivisor = 1;  // divides the text and write budgets of every round
    int family = ProbeFamily::kEveryFamily;
    unsigned int walkModule = 0;  // W: the module a one-family walk reads
    int afterChange = ProbeFamily::kTextWalk;  // A: the family of the rounds after an update
    unsigned int rotation = 0;
    // Answers of the text calls: each call writes what it reports, so the buffer is not cleared
    // (clearing 64 KiB took a twentieth of a small input's time).
    std::unique_ptr<char[]> out = std::unique_ptr<char[]>(new char[kOutSize]);

    // Output room: mostly the whole buffer, now and then a small one to reach the cut-offs.
    unsigned int Room() {
        static constexpr unsigned int kRooms[] = {kOutSize - 1, kOutSize - 1, kOutSize - 1, 40, 1};
        return kRooms[rotation++ % (sizeof kRooms / sizeof kRooms[0])];
    }
};

// The operations a run applies, whichever set manager holds the file.
class Target {
public:
    virtual ~Target() = default;
    virtual ParameterSetManager& Manager() = 0;
    // Every typed accessor of the manager on one branch; `held` keeps one record per accessor,
    // given back by the next lookup of the same accessor.
    virtual void Lookups(const TuningMode* branch, unsigned int count) = 0;
    virtual bool Update(unsigned char* buffer, unsigned long length) = 0;
    // Gives back every record a lookup handed out.
    void ReleaseHeld() {
        for (ParameterModule*& module : m_held) {
            if (module != nullptr) module->Release();
            module = nullptr;
        }
        m_seen = Manager().GetSymbolTable();
    }

protected:
    ParameterModule*& Held(size_t i) {
        if (m_held.size() <= i) m_held.resize(i + 1, nullptr);
        return m_held[i];
    }
    // After the lookup of slot `i`: when it reloaded (a new symbol table), the records obtained
    // before it were set aside, alive until a reload of a later call; a client lets go of them
    // now, as it must not hold a record across two reloads.
    void Settle(size_t i) {
        ParameterFileSymbolTable* table = Manager().GetSymbolTable();
        if (table == m_seen) return;
        m_seen = table;
        for (size_t j = 0; j < m_held.size(); ++j) {
            if (j == i || m_held[j] == nullptr) continue;
            m_held[j]->Release();
            m_held[j] = nullptr;
        }
    }
    std::vector<ParameterModule*> m_held;
    ParameterFileSymbolTable* m_seen = nullptr;
};

// A tree module's trigger stamping as a client calls it on a record it obtained: the class
// operation UpdateTriggerType on every root of the record's trigger tree, from `level` down.
template <typename Variables, typename Node>
void StampRoots(void (*stamp)(Variables*, Node*, unsigned int), unsigned char* record,
                const zub::records::TreeDesc& tree, uint32_t level) {
    const zub::records::ListView roots = zub::records::ListAt(record, tree.rootsOffset, tree.rootsItems);
    auto* variables = reinterpret_cast<Variables*>(record + tree.variablesOffset);
    for (uint32_t k = 0; k < roots.count && k < 4u; ++k) {
        stamp(variables, reinterpret_cast<Node*>(roots.items + size_t{k} * tree.node->size), level);
    }
}
template <typename Class>
auto StampTriggers(void* record, uint32_t level, int) -> decltype(&Class::UpdateTriggerType, void()) {
    const zub::records::TreeDesc* tree = Class::Descriptor().tree;
    if (record != nullptr && tree != nullptr) {
        StampRoots(&Class::UpdateTriggerType, static_cast<unsigned char*>(record), *tree, level);
    }
}
template <typename Class>
void StampTriggers(void*, uint32_t, long) {}

// The accessor position of every type key of the tuning set manager's accessors.
const std::unordered_map<std::string, size_t>& AccessorPositions() {
    static const std::unordered_map<std::string, size_t> positions = [] {
        std::unordered_map<std::string, size_t> out;
        char key[ModuleData::kTypeKeySize];
        size_t i = 0;
#define ZUB_TUNING_ACCESSOR(name, nameSpace, RecordType, ClassType) out.emplace(ModuleData::GetType(key, #name), i++);
#include "tuning/generated/tuningaccessors.inc"
#undef ZUB_TUNING_ACCESSOR
        return out;
    }();
    return positions;
}

// The tuning set manager's settings and registry filled on demand: the prototype of a type is
// registered when a load first asks for it (the first registered name's up front, for lookups
// of a module a file lacks). A file holds a few of the 757 registered modules, so this manager
// is made and destroyed in a fraction of the time of a whole one; it has no typed accessors and
// no live-tuning hooks (the lookups go through the generic lookup the accessors call).
class SlimTuningSetManager : public RegistrySetManager {
public:
    SlimTuningSetManager() {
        m_maxCachedModes = 17;
        m_allowLazyFile = true;
        m_logError = true;
        m_logWarning = true;
        m_logDebug = false;
        Register(0);
    }
    DefaultModule* GetDefaultModule(const char* type) override {
        if (type != nullptr && DefaultModuleMap.find(type) == nullptr) {
            const auto& positions = Positions();
            const auto at = positions.find(type);
            if (at != positions.end()) Register(at->second);
        }
        return RegistrySetManager::GetDefaultModule(type);
    }
    bool Update(unsigned char* buffer, unsigned long length) { return UpdateFromBuffer(buffer, length, &Make); }

private:
    static RegistrySetManager* Make() { return new SlimTuningSetManager(); }
    // The registration position of every type key.
    static const std::map<std::string, unsigned int>& Positions() {
        static const std::map<std::string, unsigned int> positions = [] {
            std::map<std::string, unsigned int> out;
            char key[ModuleData::kTypeKeySize];
            for (unsigned int i = 0; i < zub::registry::kRegisteredNameCount; ++i)
                out.emplace(ModuleData::GetType(key, zub::registry::kRegisteredNames[i].name), i);
            return out;
        }();
        return positions;
    }
    void Register(unsigned int position) {
        const zub::records::RegistryRow* row = zub::registry::GeneratedRowAt(position);
        if (row != nullptr) AddModule(row->prototype(zub::registry::kRegisteredNames[position].name));
    }
};

// One typed lookup per accessor, in accessor order: through the whole manager's accessor, or
// through the generic lookup that accessor calls; the trigger stamping a client does on the
// record follows.
using TypedLookup = ParameterModule* (*)(QuietTuningSetManager* whole, SlimTuningSetManager* slim,
                                         const TuningMode* branch, unsigned int count, ParameterModule* held,
                                         uint32_t level);
constexpr TypedLookup kTypedLookups[] = {
#define ZUB_TUNING_ACCESSOR(name, nameSpace, RecordType, ClassType)                                          \
    [](QuietTuningSetManager* whole, SlimTuningSetManager* slim, const TuningMode* branch, unsigned int count, \
       ParameterModule* held, uint32_t level) -> ParameterModule* {                                          \
        ::nameSpace::RecordType* previous = static_cast<::nameSpace::ClassType*>(held);                      \
        static const ModuleName key(#name);                                                                  \
        ::nameSpace::RecordType* record =                                                                    \
            whole != nullptr ? whole->GetModule_##name(branch, count, previous)                              \
                             : static_cast<::nameSpace::ClassType*>(slim->GetModule(key, branch, count, held)); \
        StampTriggers<::nameSpace::ClassType>(record, level, 0);                                             \
        return static_cast<::nameSpace::ClassType*>(record);                                                 \
    },
#include "tuning/generated/tuningaccessors.inc"
#undef ZUB_TUNING_ACCESSOR
};

class TuningTarget : public Target {
public:
    // A whole tuning set manager (its construction, typed accessors and updates included), or
    // the slim one.
    explicit TuningTarget(bool whole) {
        if (whole)
            m_whole = new QuietTuningSetManager();
        else
            m_slim = new SlimTuningSetManager();
    }
    ~TuningTarget() override {
        delete m_whole;
        delete m_slim;
    }
    ParameterSetManager& Manager() override {
        if (m_whole != nullptr) return *m_whole;
        return *m_slim;
    }
    // The accessors of the modules the loaded file holds, and the first accessor (whose module a
    // file mostly lacks): a lookup of any other module takes the same path as that one, and all
    // 758 of them per branch would make the probe slow to search. The whole manager goes through
    // every typed accessor once, on the first branch it is asked about.
    void Lookups(const TuningMode* branch, unsigned int count) override {
        const uint32_t level = m_lookups++ % 3u;
        if (m_whole != nullptr && !m_everyAccessorDone) {
            m_everyAccessorDone = true;
            for (size_t i = 0; i < sizeof kTypedLookups / sizeof kTypedLookups[0]; ++i) LookUp(i, branch, count, level);
            return;
        }
        const ParameterFileSymbolTable* table = Manager().GetSymbolTable();
        if (table != m_wantedFor || m_wanted.empty()) {
            m_wantedFor = table;
            m_wanted = {0u};
            const auto& positions = AccessorPositions();
            for (uint32_t k = 0; table != nullptr && k < table->GetModuleCount(); ++k) {
                const ModuleData* module = table->GetModule(k);
                if (module == nullptr || module->Type == nullptr) continue;
                const auto at = positions.find(module->Type);
                if (at != positions.end()) m_wanted.push_back(at->second);
            }
            std::sort(m_wanted.begin(), m_wanted.end());
            m_wanted.erase(std::unique(m_wanted.begin(), m_wanted.end()), m_wanted.end());
        }
        for (const size_t i : m_wanted) LookUp(i, branch, count, level);
    }
    bool Update(unsigned char* buffer, unsigned long length) override {
        return m_whole != nullptr ? m_whole->Update(buffer, length) : m_slim->Update(buffer, length);
    }

private:
    // Accessor i on the branch; the trigger stamping restarts at `level` (0 to 2: from the roots
    // or from a deeper level).
    void LookUp(size_t i, const TuningMode* branch, unsigned int count, uint32_t level) {
        ParameterModule*& held = Held(i);
        held = kTypedLookups[i](m_whole, m_slim, branch, count, held, level);
        Settle(i);
    }

    QuietTuningSetManager* m_whole = nullptr;
    SlimTuningSetManager* m_slim = nullptr;
    bool m_everyAccessorDone = false;
    const ParameterFileSymbolTable* m_wantedFor = nullptr;
    std::vector<size_t> m_wanted;
    uint32_t m_lookups = 0;
};

class BitmlTarget : public Target {
public:
    ParameterSetManager& Manager() override { return m_manager; }
    void Lookups(const TuningMode* branch, unsigned int count) override {
        ParameterModule*& held = Held(0);
        auto* record = m_manager.GetModule_BITMLConfig(
            branch, count, static_cast<vexobitmlconfig::BITMLConfigTypeClass*>(held));
        held = static_cast<vexobitmlconfig::BITMLConfigTypeClass*>(record);
        Settle(0);
    }
    bool Update(unsigned char* buffer, unsigned long length) override {
        return m_manager.UpdateBinaryParameters(buffer, length);
    }

private:
    bitmlSetManager m_manager;
};

class FaceDetectionTarget : public Target {
public:
    ParameterSetManager& Manager() override { return m_manager; }
    void Lookups(const TuningMode* branch, unsigned int count) override {
        ParameterModule*& config = Held(0);
        auto* c = m_manager.GetModule_fdconfigdata(branch, count,
                                                   static_cast<vexofdconfig::FaceDetectionCtrlTypeClass*>(config));
        config = static_cast<vexofdconfig::FaceDetectionCtrlTypeClass*>(c);
        Settle(0);
        ParameterModule*& indices = Held(1);
        auto* f = m_manager.GetModule_flIndices(branch, count,
                                                static_cast<vexoflindices::FLIndicesTypeClass*>(indices));
        indices = static_cast<vexoflindices::FLIndicesTypeClass*>(f);
        Settle(1);
    }
    bool Update(unsigned char* buffer, unsigned long length) override {
        return m_manager.UpdateBinaryParameters(buffer, length);
    }

private:
    fdSetManager m_manager;
};

class ImageSensorTarget : public Target {
public:
    ParameterSetManager& Manager() override { return m_manager; }
    void Lookups(const TuningMode* branch, unsigned int count) override {
        size_t i = 0;
        Look<Vexo::ActuatorDriverDataClass>(i++, branch, count, &ImageSensorModuleSetManager::GetModule_actuatorDriver);
        Look<Vexo::ActuatorDriverDataClass>(i++, branch, count, &ImageSensorModuleSetManager::GetModule_actuatorDriver1);
        Look<Vexo::EEbinDriverClass>(i++, branch, count, &ImageSensorModuleSetManager::GetModule_EEbinDriver);
        Look<Vexo::EEPROMDriverDataClass>(i++, branch, count, &ImageSensorModuleSetManager::GetModule_EEPROMDriverData);
        Look<Vexo::FlashDriverDataClass>(i++, branch, count, &ImageSensorModuleSetManager::GetModule_flashDriverData);
        Look<Vexo::FlashDriverDataClass>(i++, branch, count,
                                         &ImageSensorModuleSetManager::GetModule_flashDriverDataSecondary);
        Look<Vexo::CameraModuleDataClass>(i++, branch, count, &ImageSensorModuleSetManager::GetModule_cameraModuleData);
        Look<Vexo::OISDriverDataClass>(i++, branch, count, &ImageSensorModuleSetManager::GetModule_OISDriver);
        Look<Vexo::PDAFConfigurationDataClass>(i++, branch, count, &ImageSensorModuleSetManager::GetModule_PDConfigData);
        Look<Vexo::SensorDriverDataClass>(i++, branch, count, &ImageSensorModuleSetManager::GetModule_sensorDriverData);
        Look<Vexo::SensorBinSocIdMapClass>(i++, branch, count,
                                           &ImageSensorModuleSetManager::GetModule_sensorBinSocIdMap);
    }
    bool Update(unsigned char* buffer, unsigned long length) override {
        return m_manager.UpdateBinaryParameters(buffer, length);
    }

private:
    // One accessor with the record held from the last lookup of the same name.
    template <typename Class, typename Record>
    void Look(size_t i, const TuningMode* branch, unsigned int count,
              Record* (ImageSensorModuleSetManager::*get)(const TuningMode*, unsigned int, Record*)) {
        ParameterModule*& held = Held(i);
        Record* record = (m_manager.*get)(branch, count, static_cast<Class*>(held));
        held = static_cast<Class*>(record);
        Settle(i);
    }

    ImageSensorModuleSetManager m_manager;
};

std::vector<std::vector<uint8_t>> SplitParts(const uint8_t* data, size_t size) {
    std::vector<std::vector<uint8_t>> parts;
    const size_t sepLength = sizeof(kPartSeparator) - 1;
    size_t start = 0;
    while (parts.size() < 2) {
        const uint8_t* found = nullptr;
        if (size - start >= sepLength) {
            found = static_cast<const uint8_t*>(memmem(data + start, size - start, kPartSeparator, sepLength));
        }
        if (found == nullptr) break;
        const size_t at = static_cast<size_t>(found - data);
        parts.emplace_back(data + start, data + at);
        start = at + sepLength;
    }
    parts.emplace_back(data + start, data + size);
    return parts;
}

void FixCrcOf(std::vector<uint8_t>& bytes) {
    if (bytes.size() > 4) TuningFileWriter::FixCrc(bytes);
}

Branch BranchOf(ModeEntry* entry) {
    Branch reversed;
    for (ModeEntry* e = entry; e != nullptr && e->m_parent != nullptr && reversed.size() < kMaxBranchLength;
         e = e->m_parent) {
        reversed.push_back(TuningMode{e->m_mode.Mode, e->m_mode.SubMode, 0});
    }
    Branch branch{TuningMode{0, 0, 0}};
    branch.insert(branch.end(), reversed.rbegin(), reversed.rend());
    return branch;
}

// The root's branch, the branches of the first entries of the loaded tree (depth first) and
// those the script names.
std::vector<Branch> Branches(ParameterSetManager& manager, const Run& run) {
    std::vector<Branch> branches{Branch{TuningMode{0, 0, 0}}};
    std::vector<ModeEntry*> pending;
    if (manager.GetRootMode() != nullptr && manager.GetRootMode()->m_firstChild != nullptr) {
        pending.push_back(manager.GetRootMode()->m_firstChild);
    }
    unsigned int visited = 0;
    while (!pending.empty() && branches.size() < kMaxBranches && visited++ < 256) {
        ModeEntry* entry = pending.back();
        pending.pop_back();
        branches.push_back(BranchOf(entry));
        if (entry->m_nextSibling != nullptr) pending.push_back(entry->m_nextSibling);
        if (entry->m_firstChild != nullptr) pending.push_back(entry->m_firstChild);
    }
    for (const std::string& line : run.script) {
        if (line.size() < 2 || line[0] != 'M') continue;
        PList<TuningMode> parsed(4);
        if (!ParameterSetManager::GetModeBranchFromPath(line.c_str() + 1, parsed)) continue;
        Branch branch(parsed.m_items, parsed.m_items + std::min<uint32_t>(parsed.m_count, kMaxBranchLength));
        branches.push_back(branch);
    }
    return branches;
}

std::string PathText(const Branch& branch) {
    char text[ParameterSetManager::kModePathSize] = {};
    ParameterSetManager::GetPathFromModeBranch(branch.data(), static_cast<unsigned int>(branch.size()), text,
                                               sizeof text);
    return text;
}

bool IsStructure(const ParameterParserInfo& entry) {
    return entry.type != nullptr && (std::strcmp(entry.type, ParameterParserInfo::kStructure) == 0 ||
                                     std::strcmp(entry.type, ParameterParserInfo::kModule) == 0);
}

// The value part of a "name=value" answer.
std::string ValueOf(const char* answer) {
    const char* equals = std::strchr(answer, '=');
    return equals != nullptr ? std::string(equals + 1) : std::string(answer);
}

// Lists the members below `path` and reads (and some of them writes) each, descending into
// structures and the first, last and one-past-last element of arrays of structures.
void WalkMembers(ParameterSetManager& m, const Branch& branch, const std::string& path, int depth, Run& run) {
    if (depth > kMaxDepth || run.textBudget <= 0) return;
    --run.textBudget;
    const unsigned int count = static_cast<unsigned int>(branch.size());
    PList<ParameterParserInfo> listing(1);
    if (!m.GetInfo(branch.data(), count, path.c_str(), listing)) return;
    if (run.textBudget > 0 && run.wholeBudget > 0 && depth <= 1) {
        --run.textBudget;
        --run.wholeBudget;
        m.GetValue(branch.data(), count, path.c_str(), nullptr, run.out.get(), run.Room());
    }
    const uint32_t shown = std::min<uint32_t>(listing.m_count, kMaxListing);
    for (uint32_t i = 0; i < shown && run.textBudget > 0; ++i) {
        const ParameterParserInfo& entry = listing.m_items[i];
        if (entry.name == nullptr) continue;
        const std::string name = entry.name;
        if (IsStructure(entry)) {
            if (entry.isArray == 0) {
                WalkMembers(m, branch, path + "." + name, depth + 1, run);
                continue;
            }
            const uint32_t picks[] = {0, entry.count > 0 ? entry.count - 1 : 0, entry.count};
            for (uint32_t p = 0; p < 3; ++p) {
                if (p > 0 && picks[p] == picks[p - 1]) continue;
                WalkMembers(m, branch, path + "." + name + "[" + std::to_string(picks[p]) + "]", depth + 1, run);
            }
            continue;
        }
        run.textBudget -= 1;
        // Large arrays are read element by element at the ends, and whole only a few times.
        const bool whole = entry.isArray == 0 || entry.count <= kSmallArray || run.wholeBudget-- > 0;
        std::string members = whole ? name : name + "[" + std::to_string(entry.count - 1) + "]";
        if (entry.isArray != 0) {
            members += "," + name + "[0]," + name + "[" + std::to_string(entry.count) + "]";
        }
        const bool read = m.GetValue(branch.data(), count, path.c_str(), members.c_str(), run.out.get(), run.Room());
        if (run.writeBudget <= 0) continue;
        --run.writeBudget;
        // Writes back what was read, or a value of the script.
        std::string value;
        if (!run.values.empty() && (run.rotation & 1) != 0) {
            value = run.values[run.rotation % run.values.size()];
        } else if (read) {
            run.out[kOutSize - 1] = '\0';
            value = ValueOf(run.out.get());
            const size_t semicolon = value.find(';');
            if (semicolon != std::string::npos) value.resize(semicolon);
        } else {
            value = "1";
        }
        ++run.rotation;
        m.SetValue(branch.data(), count, path.c_str(), name.c_str(), value.c_str());
    }
}

// Text access on every module the listing of a branch shows.
void WalkModules(ParameterSetManager& m, const Branch& branch, Run& run) {
    PList<ParameterParserInfo> modules(1);
    if (!m.GetInfo(branch.data(), static_cast<unsigned int>(branch.size()), nullptr, modules)) return;
    std::vector<std::string> names;
    for (uint32_t i = 0; i < modules.m_count && names.size() < kMaxListing; ++i) {
        if (modules.m_items[i].name != nullptr) names.emplace_back(modules.m_items[i].name);
    }
    if (run.family == ProbeFamily::kEveryFamily) {
        for (const std::string& name : names) WalkMembers(m, branch, name, 0, run);
    } else if (!names.empty()) {
        WalkMembers(m, branch, names[run.walkModule % names.size()], 0, run);
    }
}

// A script line split at its first two ':' (mode path, module, rest).
struct Triple {
    std::string mode, module, rest;
    bool hasRest = false;
};
Triple SplitTriple(const std::string& text) {
    Triple t;
    const size_t first = text.find(':');
    t.mode = text.substr(0, first);
    if (first == std::string::npos) return t;
    const size_t second = text.find(':', first + 1);
    t.module = text.substr(first + 1, second == std::string::npos ? std::string::npos : second - first - 1);
    if (second != std::string::npos) {
        t.rest = text.substr(second + 1);
        t.hasRest = true;
    }
    return t;
}

}  // namespace

bool RunTextCommand(IParameterDataAPI& api, const std::string& line, char* out, unsigned int room) {
    if (line.empty()) return false;
    const std::string body = line.substr(1);
    switch (line[0]) {
        case 'G': {
            const Triple t = SplitTriple(body);
            api.GetValue(t.mode.c_str(), t.module.c_str(), t.hasRest ? t.rest.c_str() : nullptr, out, room);
            return true;
        }
        case 'S': {
            const Triple t = SplitTriple(body);
            const size_t equals = t.rest.find('=');
            const std::string member = t.rest.substr(0, equals);
            const std::string value = equals == std::string::npos ? std::string() : t.rest.substr(equals + 1);
            api.SetValue(t.mode.c_str(), t.module.c_str(), member.c_str(), value.c_str());
            return true;
        }
        case 'I': {
            const size_t colon = body.find(':');
            const std::string mode = body.substr(0, colon);
            PList<ParameterParserInfo> listing(1);
            api.GetInfo(mode.c_str(), colon == std::string::npos ? nullptr : body.c_str() + colon + 1, listing);
            return true;
        }
        default:
            return false;
    }
}

namespace {

void RunLine(ParameterSetManager& m, const std::string& line, Run& run, ParameterLirvakWorker*& worker) {
    if (line.empty()) return;
    const std::string body = line.substr(1);
    IParameterDataAPI& api = m;
    switch (line[0]) {
        case 'C':
            m.SetControlValues(body.c_str());
            break;
        case 'T':
            m.SetTriggerValues(body.c_str());
            break;
        case 'G':
        case 'S':
        case 'I':
            RunTextCommand(api, line, run.out.get(), run.Room());
            break;
        case 'L': {
            if (body.empty()) break;
            if (worker == nullptr) worker = new ParameterLirvakWorker(&api);
            if (worker == nullptr) break;
            const uint16_t command = static_cast<uint16_t>(static_cast<unsigned char>(body[0]) - '0');
            std::vector<unsigned char> packet(Lirvak::kRequestHeaderSize);
            Lirvak::WriteU16(packet.data() + Lirvak::kTagOffset, Lirvak::kStartTag);
            Lirvak::WriteU16(packet.data() + Lirvak::kCommandOffset, command);
            packet.insert(packet.end(), body.begin() + 1, body.end());
            if (packet.size() > Lirvak::kMaxPacket) packet.resize(Lirvak::kMaxPacket);
            Lirvak::WriteU16(packet.data() + Lirvak::kLengthOffset, static_cast<uint16_t>(packet.size()));
            Lirvak::WriteU32(packet.data() + Lirvak::kRequestIdOffset, 7);
            worker->HandleRequest(packet.data(), static_cast<unsigned int>(packet.size()));
            break;
        }
        case 'U': {
            PList<TuningMode> parsed(4);
            if (ParameterSetManager::GetModeBranchFromPath(body.c_str(), parsed)) {
                m.UnloadMode(parsed.m_items, parsed.m_count);
            }
            break;
        }
        default:
            break;
    }
}

bool Runs(const Run& run, int family) {
    return run.family == ProbeFamily::kEveryFamily || run.family == family;
}

// One round: lookups on every branch, mode texts, the member walk, the script, control values
// (with a chosen family, the lookups and that family's part).
void Round(Target& target, Run& run, int textBudget, int writeBudget) {
    ParameterSetManager& m = target.Manager();
    run.textBudget = textBudget / run.textDivisor;
    run.writeBudget = writeBudget / run.textDivisor;
    run.wholeBudget = 4;
    const std::vector<Branch> branches = Branches(m, run);
    IParameterDataAPI& api = m;
    // Records are held from one branch's lookups to the next (each given back by the next
    // lookup of its accessor) and let go before any other call, which may reload too (mode
    // queries load their mode in lazy file mode).
    target.ReleaseHeld();
    for (const Branch& branch : branches) target.Lookups(branch.data(), static_cast<unsigned int>(branch.size()));
    target.ReleaseHeld();
    if (Runs(run, ProbeFamily::kTextWalk) || Runs(run, ProbeFamily::kUpdate)) {
        for (const Branch& branch : branches) {
            const std::string path = PathText(branch);
            api.GetModeShorthand(path.c_str(), run.out.get(), run.Room());
            unsigned char children[4096];
            api.GetChildModes(path.c_str(), children, sizeof children);
        }
        api.GetActiveModes(run.out.get(), run.Room());
    }
    if (Runs(run, ProbeFamily::kTextWalk)) {
        for (const Branch& branch : branches) WalkModules(m, branch, run);
    }

    if (Runs(run, ProbeFamily::kScript)) {
        ParameterLirvakWorker* worker = nullptr;
        unsigned int lines = 0;
        for (const std::string& line : run.script) {
            if (++lines > kMaxScriptLines) break;
            RunLine(m, line, run, worker);
        }
        delete worker;
    }
    if (!Runs(run, ProbeFamily::kControls)) return;

    api.GetControlValues(run.out.get(), run.Room());
    api.GetTriggerValues(run.out.get(), run.Room());
    // The list forms, fed back crosswise.
    PList<ParameterCTValue> controls(1);
    PList<ParameterCTValue> triggers(1);
    m.GetControlValues(controls);
    m.GetTriggerValues(triggers);
    m.SetControlValues(triggers.m_items, triggers.m_count);
    m.SetTriggerValues(controls);
    if (controls.m_count > 0) m.SetControlValue(controls.m_items[controls.m_count - 1]);
    if (triggers.m_count > 0) m.SetTriggerValue(triggers.m_items[0]);
    ParameterCTValue value;
    for (unsigned int id = 0; id < 4; ++id) {
        m.GetControlValue(id, value);
        m.GetTriggerValue(id, value);
    }
}

class FileRemover {
public:
    explicit FileRemover(std::string path) : m_path(std::move(path)) {}
    ~FileRemover() {
        if (!m_path.empty()) std::remove(m_path.c_str());
    }
    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
};

std::string LazyFilePath() {
    return zubtest::ScratchPath("setmanager-probe.bin");
}

}  // namespace

bool ExerciseSetManagers(const uint8_t* data, size_t size, const SetManagerProbeOptions& options) {
    if (data == nullptr || size == 0) return false;
    const uint8_t flags = data[0];
    std::vector<std::vector<uint8_t>> parts = SplitParts(data + 1, size - 1);
    std::vector<uint8_t> file = parts[0];
    std::vector<uint8_t> update = parts.size() > 1 && !parts[1].empty() ? parts[1] : parts[0];
    if ((flags & SetManagerFlags::kKeepCrc) == 0) {
        FixCrcOf(file);
        FixCrcOf(update);
    }
    Run run;
    run.textDivisor = options.textDivisor > 1 ? options.textDivisor : 1;
    run.family = options.family >= 0 && options.family < ProbeFamily::kCount ? options.family
                                                                              : ProbeFamily::kEveryFamily;
    if (parts.size() > 2) {
        const std::string text(parts[2].begin(), parts[2].end());
        size_t start = 0;
        while (start <= text.size() && run.script.size() < kMaxScriptLines) {
            const size_t end = text.find('\n', start);
            run.script.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
            if (end == std::string::npos) break;
            start = end + 1;
        }
        for (const std::string& line : run.script) {
            if (!line.empty() && line[0] == 'V') run.values.push_back(line.substr(1));
            if (line.size() > 1 && line[0] == 'A') {
                run.afterChange = static_cast<unsigned char>(line[1] - '0') % ProbeFamily::kCount;
            }
            if (!line.empty() && line[0] == 'W') {
                run.walkModule = static_cast<unsigned int>(std::strtoul(line.c_str() + 1, nullptr, 10));
            }
        }
    }

    Target* target = nullptr;
    switch (flags & SetManagerFlags::kManagerMask) {
        case 1:
            target = new BitmlTarget();
            break;
        case 2:
            target = new FaceDetectionTarget();
            break;
        case 3:
            target = new ImageSensorTarget();
            break;
        default:
            target = new TuningTarget(options.wholeTuningManager);
            break;
    }
    ParameterSetManager& m = target->Manager();

    // Control values set before the load reach the trigger stamping of the load.
    ParameterLirvakWorker* noWorker = nullptr;
    for (const std::string& line : run.script) {
        if (!line.empty() && (line[0] == 'C' || line[0] == 'T')) RunLine(m, line, run, noWorker);
    }

    const bool lazy = (flags & SetManagerFlags::kLazy) != 0;
    FileRemover lazyFile(lazy ? LazyFilePath() : std::string());
    bool loaded = false;
    if (lazy) {
        if (TuningFileWriter::WriteBytes(lazyFile.Path(), file)) loaded = m.LoadBinaryParameters(lazyFile.Path().c_str());
    } else {
        loaded = m.LoadBinaryParameters(file.data(), file.size());
    }

    Round(*target, run, 600, 48);
    // A one-family run updates and reloads only when the update family is chosen; the rounds
    // after its load then do the family the script names (A), so that each family also meets
    // the records of a reload or an update.
    const bool changes = Runs(run, ProbeFamily::kUpdate);
    if (changes && run.family != ProbeFamily::kEveryFamily) run.family = run.afterChange;
    if (changes && (flags & SetManagerFlags::kReload) != 0 && lazy) {
        // The file changes under the manager: it now holds the update buffer. With the script
        // flag the lookups find out by themselves (the changed file fails their reads), else
        // the manager is told to reload.
        target->ReleaseHeld();
        if (TuningFileWriter::WriteBytes(lazyFile.Path(), update) && (flags & SetManagerFlags::kScriptFirst) == 0) {
            m.ReloadBinaryParameters((update.size() & 1) != 0);
        }
        Round(*target, run, 100, 8);
    }
    if (changes && (flags & SetManagerFlags::kUpdate) != 0) {
        if ((flags & SetManagerFlags::kScriptFirst) != 0) Round(*target, run, 100, 8);
        target->ReleaseHeld();
        target->Update(update.data(), update.size());
        Round(*target, run, 300, 24);
        if ((flags & SetManagerFlags::kUpdateTwice) != 0) {
            target->ReleaseHeld();
            target->Update(file.data(), file.size());
            Round(*target, run, 100, 8);
        }
    }
    target->ReleaseHeld();
    delete target;
    return loaded;
}

std::vector<uint8_t> MakeSetManagerInput(uint8_t flags, const std::vector<uint8_t>& file,
                                         const std::vector<uint8_t>& update, const std::string& script) {
    std::vector<uint8_t> out{flags};
    const size_t sepLength = sizeof(kPartSeparator) - 1;
    out.insert(out.end(), file.begin(), file.end());
    out.insert(out.end(), kPartSeparator, kPartSeparator + sepLength);
    out.insert(out.end(), update.begin(), update.end());
    out.insert(out.end(), kPartSeparator, kPartSeparator + sepLength);
    out.insert(out.end(), script.begin(), script.end());
    return out;
}

}  // namespace zubtest
