#pragma once
// ParameterSetManager: the base of every set manager. It holds one loaded tuning file (header
// facts, mode tree, symbol table, module instances) and the registry of module prototypes that
// a concrete set manager fills at construction.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_set>
#include <vector>

#include "tuning/parser/defaultmoduletable.h"
#include "tuning/parser/imodetable.h"
#include "tuning/parser/modeentry.h"
#include "tuning/parser/iparameterdataapi.h"
#include "tuning/parser/parameterctvalue.h"
#include "tuning/parser/parameterctvaluelist.h"
#include "tuning/parser/parameterfileheader.h"
#include "tuning/parser/parameterlogging.h"
#include "tuning/parser/parametermutex.h"
#include "tuning/parser/parameterreadgate.h"
#include "tuning/parser/parametertypes.h"
#include "tuning/parser/plist.h"

class DefaultModule;
class FieldReader;
class ModeEntry;
class ModuleData;
class ParameterBinaryFile;
class ParameterFileSymbolTable;
class ParameterFileSymbolTableEntry;
class IParameterLiveTuning;
class ParameterModule;
class SectionBytes;
struct ParameterParserInfo;

// The header facts (binary tag, load result, last error, version, flags, section table) and
// their readers come from ParameterFileHeader.
class ParameterSetManager : public IModeTable, public IParameterDataAPI, protected ParameterFileHeader {
public:
    static constexpr unsigned int kFileNameSize = 1024;
    static constexpr unsigned int kModePathSize = 128;
    // The section table of a lazily loaded file must lie within this many leading bytes.
    static constexpr unsigned int kLazyHeadSize = 316;

    // Map from module type key to the registry entry of that type.
    using DefaultModuleMapType = DefaultModuleTable;

    ParameterSetManager();

    // ---- virtual operations, in slot order ----
    ModeEntry* GetModeEntry(unsigned int modeId) override;
    ~ParameterSetManager() override;
    bool GetValue(const char* modePath, const char* moduleName, const char* parameterNames, char* out,
                  unsigned int length) override;
    bool SetValue(const char* modePath, const char* moduleName, const char* parameterName,
                  const char* value) override;
    bool GetInfo(const char* modePath, const char* parameterPath, PList<ParameterParserInfo>& list) override;
    void GetActiveModes(char* out, unsigned int length) override;
    void GetModeShorthand(const char* modePath, char* out, unsigned int length) override;
    bool GetControlValues(char* out, unsigned int length) override;
    bool GetTriggerValues(char* out, unsigned int length) override;
    virtual ModeEntry* GetModeEntry(const char* modePath);
    virtual ModeEntry* GetModeEntry(const TuningMode* branch, unsigned int count);
    unsigned int GetChildModes(const char* modePath, unsigned char* out, unsigned int length) override;
    const char* GetLoggingIdentifier() override;
    bool LoggingEnabled(ParameterLogging::ParameterLogLevel level) override;
    // The registry entry of the name's type key, or null.
    virtual DefaultModule* GetDefaultModule(const char* moduleTypeName) = 0;
    // Moves every created instance to m_replacedModules (before a reload).
    virtual void SaveAndClearModules() = 0;

    // ---- loading ----
    // A whole tuning file held in memory; the caller keeps the buffer.
    bool LoadBinaryParameters(const unsigned char* data, uint64_t length);
    // A tuning file by name: read whole, or lazily when m_allowLazyFile is set.
    bool LoadBinaryParameters(const char* fileName);
    bool ReadSections(const unsigned char* data, uint32_t length, const char* fileName, ParameterBinaryFile* file,
                      uint32_t fileSize, uint32_t sectionTableOffset, IModeTable* modeTable, uint8_t alignment);
    bool ReadModeSection(const unsigned char* data, uint32_t length, ParameterBinaryFile* file, uint8_t alignment);
    ParameterModule* CreateModule(const ParameterFileSymbolTableEntry& entry, ModuleData* moduleData, bool load);
    bool AddModule(const ModuleData& moduleData, ParameterModule* module);
    // Records `message` (with the facts of `moduleData` when given) as the last error and logs it.
    void SetError(const char* message, const ModuleData* moduleData);
    void SetError(const char* message) override;
    void FreeBinaryParameters();
    // Destroys what reloads and updates set aside. `keepHeld` (lazy file mode, where references
    // are counted) keeps the records callers still hold, with the symbol tables and mode trees
    // they point into, for a later call; the kept trees no longer file the records destroyed.
    void FreeReplacedParameters(bool keepHeld = false);

    // ---- mode branches and paths as text ----
    static bool GetModeBranchFromPath(const char* path, PList<TuningMode>& branch);
    static void GetPathFromModeBranch(const TuningMode* branch, unsigned int count, char* out, unsigned int length);
    static uint16_t GetModeIndex(const char* name);
    static uint16_t GetSubModeIndex(unsigned short modeType, const char* text);
    static void GetLirvakModesString(const char* modes, char* out, unsigned int length);

    // ---- lookup, lazy loading, reload and update (bodies belong to the lookup layer) ----
    ParameterModule* GetModule(const char* name, const TuningMode* branch, unsigned int count,
                               ParameterModule* previous);
    // The same with the name hashed beforehand (typed accessors keep one key for good); the key's
    // text must end in a NUL, as a key made from a C string does.
    ParameterModule* GetModule(const ModuleName& key, const TuningMode* branch, unsigned int count,
                               ParameterModule* previous);
    bool LoadMode(const TuningMode* branch, unsigned int count, const char* name);
    bool LoadModeInternal(const TuningMode* branch, unsigned int count, bool& reloadNeeded, const char* name);
    bool LoadModules(ModeEntry* mode, bool load, const char* name, const TuningMode* branch, unsigned int count,
                     int& fileReferences);
    bool UnloadMode(const TuningMode* branch, unsigned int count);
    void ReleaseModule(const ParameterModule* module);
    // Gives back a record that a lookup of this set manager returned, for a holder that keeps it
    // until the holder goes (a pipeline node keeps its set-up records so), through the record's
    // own set manager. Only a set manager in lazy file mode counts references: in buffer mode
    // (and from an update on, which switches to it for good) nothing is read or changed.
    // `moduleOf` converts it to its module. Null does nothing. How long a record lives:
    // tuningsetmanager.h.
    void GiveBackRecord(void* record, ParameterModule* (*moduleOf)(void* record));
    bool ReloadBinaryParameters(bool inMemory);
    bool UpdateParameters(ParameterSetManager* fresh);
    bool UpdateParameters(ModeEntry* live, ModeEntry* freshEntry, ParameterSetManager* fresh);

    // ---- text access by mode branch ----
    bool GetValue(const TuningMode* modeBranch, unsigned int modeCount, const char* modulePath, const char* members,
                  char* out, unsigned int size);
    bool SetValue(const TuningMode* modeBranch, unsigned int modeCount, const char* modulePath, const char* member,
                  const char* value);
    bool GetInfo(const TuningMode* modeBranch, unsigned int modeCount, const char* modulePath,
                 PList<ParameterParserInfo>& list);

    // ---- control and trigger values ----
    void GetControlValues(PList<ParameterCTValue>& list);
    void GetTriggerValues(PList<ParameterCTValue>& list);
    bool GetControlValue(unsigned int id, ParameterCTValue& value);
    bool GetTriggerValue(unsigned int id, ParameterCTValue& value);
    void SetControlValue(const ParameterCTValue& value);
    void SetTriggerValue(const ParameterCTValue& value);
    void SetControlValues(const ParameterCTValue* values, unsigned int count);
    void SetTriggerValues(const ParameterCTValue* values, unsigned int count);
    void SetControlValues(const PList<ParameterCTValue>& list);
    void SetTriggerValues(const PList<ParameterCTValue>& list);
    void SetControlValues(const char* text);
    void SetTriggerValues(const char* text);

    // ---- state ----
    // Read by callers giving records back without any hold, while an update may be switching the
    // set manager to buffer mode: a word of its own, kept in step with m_fileName.
    bool IsLazyFileMode() const { return m_lazyFile.load(std::memory_order_relaxed); }
    bool GetLoadResult() const { return m_loadResult; }
    const char* GetLastError() const { return m_lastError; }
    const VersionUnion& GetBinaryVersion() const { return m_binaryVersion; }
    ParameterFileSymbolTable* GetSymbolTable() const { return m_symbolTable; }
    ModeEntry* GetRootMode() const { return m_rootMode; }
    uint32_t GetModeCount() const { return m_modeCount; }

protected:
    // Files a prototype under the type key of `name`; false (and the prototype deleted) when
    // the key is taken or nothing could be allocated.
    bool RegisterModule(const char* name, ParameterModule* prototype);
    // Deletes every registry entry (prototypes and their instances) and empties the map.
    void DeleteDefaultModules();
    // Moves the instances of every registry entry to m_replacedModules.
    void MoveInstancesToReplaced();
    // The registry entry of the name's type key in DefaultModuleMap, or null.
    DefaultModule* FindDefaultModule(const char* moduleTypeName);
    // Sets the bound of the lazy module cache (0: the default), as a change of the loaded state.
    void SetMaxCachedModes(uint32_t count);
    // On a set manager whose records UpdateParameters merged into another: keeps only what those
    // records need (the symbol table that holds their module data, the mode entries they name)
    // and destroys the rest (the registry's prototypes and the instances not merged).
    void KeepOnlyWhatMergedRecordsNeed();

    bool m_logError = true, m_logWarning = true, m_logDebug = true;
    DefaultModuleMapType DefaultModuleMap;
    ParameterFileSymbolTable* m_symbolTable = nullptr;
    ParameterMutex m_loadMutex;
    ParameterMutex m_moduleMutex;
    uint32_t m_maxCachedModes = 0;
    bool m_allowLazyFile = false;
    char m_fileName[kFileNameSize] = {};
    // Whether m_fileName is not empty; m_fileName changes only through SetFileName.
    std::atomic<bool> m_lazyFile{false};
    // Takes the name of the file loaded lazily ("" for buffer mode) and notes the mode.
    void SetFileName(const char* name);
    PList<ParameterModule*> m_replacedModules{1};
    // The managers updates loaded their buffers into, each reduced to what the records merged
    // from it need; kept until this set manager goes, as those records are.
    PList<ParameterSetManager*> m_updateManagers{1};
    IParameterLiveTuning* m_liveTuningWorker = nullptr;
    ModeEntry* m_rootMode = nullptr;
    ModeEntry** m_modeTable = nullptr;
    uint32_t m_modeCount = 0;
    PList<ModeEntry*> m_loadedModes{1};
    PList<ParameterFileSymbolTable*> m_replacedSymbolTables{1};
    ParameterCTValueList m_controlValues;
    ParameterCTValueList m_triggerValues;

    // The lookup path's own guards, beside the two mutexes it stands in for: readers of the
    // tree take m_treeGate shared and readers of the loaded state m_cacheGate shared, neither
    // of which allocates or makes readers wait for each other. Whoever changes the tree holds
    // m_moduleMutex, m_treeGate, m_loadMutex and m_cacheGate exclusively, so that the warm
    // lookup needs m_cacheGate alone; whoever loads, unloads or reorders
    // m_loadedModes holds m_loadMutex and m_cacheGate exclusively; whoever destroys what reloads
    // and updates set aside holds all four too, so that no lookup or request is inside.
    //
    // Lock order, one for every thread: m_moduleMutex, m_treeGate, m_loadMutex, m_cacheGate
    // (and after them the guards of an update's fresh manager, in the same order). A thread
    // takes a guard only when it holds none that comes later, with one exception: a reload
    // after a failed read asks for m_moduleMutex exclusively while its thread may hold it
    // shared (the mutex lets its only reader do that), and only after giving back m_treeGate.
    // So an operation that reads the tree under m_moduleMutex shared (mode-entry queries, child
    // and active modes) does not take m_moduleMutex when its thread holds m_treeGate already:
    // the gate keeps the tree just as well, and waiting there would wait for a reload that waits
    // for the gate. TreeReadMutex gives the mutex to take, or null.
    ParameterReadGate m_treeGate;
    ParameterReadGate m_cacheGate;
    ParameterMutex* TreeReadMutex() {
        return m_treeGate.HeldByThisThread() == ParameterReadGate::Held::None ? &m_moduleMutex : nullptr;
    }

private:
    struct LoadedState;

    // One module lookup: the module name, the mode branch, and the caller's record from an
    // earlier lookup (null when there is none to carry over; see WarmLookupTreeHeld).
    struct ModuleLookup {
        ModuleLookup(const char* moduleName, const TuningMode* modeBranch, unsigned int modeCount,
                     ParameterModule** previousModule = nullptr)
            : name(moduleName), key(moduleName != nullptr ? moduleName : ""), branch(modeBranch), count(modeCount),
              previous(previousModule) {}
        ModuleLookup(const char* moduleName, const ModuleName& moduleKey, const TuningMode* modeBranch,
                     unsigned int modeCount, ParameterModule** previousModule)
            : name(moduleName), key(moduleKey), branch(modeBranch), count(modeCount), previous(previousModule) {}
        const char* name;
        ModuleName key;  // the name hashed once for every mode entry the lookup asks
        const TuningMode* branch;
        unsigned int count;
        ParameterModule** previous;
    };

    // Both GetModule forms: `name` null or the text of `key`.
    ParameterModule* GetModule(const char* name, const ModuleName& key, const TuningMode* branch, unsigned int count,
                               ParameterModule* previous);

    // The lookup chain. The suffix says what the caller holds: TreeHeld, m_treeGate shared (the
    // caller's `tree` hold where one is passed); LoadLocked, also m_loadMutex and m_cacheGate
    // exclusively.
    //
    // GetModule's lookup: logs what is odd about the request, then looks up; when a lazy branch
    // load found the file unreadable and `tree` is the thread's only hold of the tree, drops
    // the hold, reloads and asks again (at most twice).
    ParameterModule* GetModuleTreeHeld(const ModuleLookup& lookup, ParameterGateHold& tree, bool allowReload);
    // One lookup: the warm path if it can serve, else the branch load (when `allowBranchLoad`
    // and in lazy file mode) and the search under the load lock. The module (referenced in
    // lazy file mode) or null; `reloadNeeded` as for LoadModeInternal.
    ParameterModule* LookupTreeHeld(const ModuleLookup& lookup, bool allowBranchLoad, bool& reloadNeeded);
    // The lookup under m_cacheGate held shared (by the caller), without loading anything, when
    // everything it needs is loaded and the most-recently-used order would not change; false
    // sends the caller to the loading path. When the result is *previous itself, the caller's
    // reference carries over: no count changes and *previous becomes null.
    // `quiet` (when given) tells whether it served without logging anything.
    bool WarmLookupTreeHeld(const ModuleLookup& lookup, ParameterModule*& result, bool* quiet = nullptr);
    // After the branch load: the deepest loadable module, referenced in lazy file mode.
    ParameterModule* FindAndReferenceLoadLocked(const ModuleLookup& lookup);
    void AddModuleReference(ParameterModule* module);
    // Gives back the caller's previous record when it is one of this set manager's (its module
    // data names this one), under the hold of the path that served the lookup (m_treeGate or
    // m_cacheGate shared), so that no reload or update runs meanwhile: in lazy file mode its
    // reference goes back to the mode entry of its own tree (current or kept for it), in buffer
    // mode nothing is counted. A record of another set manager (or without module data) is
    // returned: the caller gives it back through its own set manager (Release) once it holds
    // nothing of this one. The record is alive: a caller hands back only records within their
    // life (tuningsetmanager.h).
    ParameterModule* GiveBackHeld(ParameterModule* previous);
    // ReleaseModule's work, m_cacheGate held shared at least.
    void ReleaseReferenceHeld(const ParameterModule* module);
    // One reload after a failed read, by one thread at a time. A thread that holds nothing of
    // this set manager waits for a reload in progress and takes it as its own; one that still
    // holds m_moduleMutex (an outer mode query) cannot wait for it, and gets false. True when
    // the file was reloaded, by this thread or by another since `seenGeneration`.
    // `freeSetAside` as for ReloadHeld.
    bool ReloadAfterReadFailure(uint64_t seenGeneration, bool freeSetAside);
    // After a deeper module failed to load and the lookup keeps a shallower one: says so once per
    // reload (the file loaded since). m_loadMutex held.
    void NoteShallowerModule(const char* name, const ParameterModule* kept, const ParameterModule* failed,
                             const TuningMode* branch, unsigned int count);
    // LoadModules' unload of one mode (m_loadMutex and m_cacheGate held exclusively): every
    // local module that no caller holds; a held one stays loaded and counted.
    void UnloadUnheldModules(ModeEntry* target);
    // What one branch load (LoadModeInternal) loaded from the file: the modules and the mode
    // entries it marked loaded. Its reads are checked once, after the last; when the file
    // changed meanwhile, all of it is unloaded again. Under m_loadMutex.
    struct BranchLoad {
        PList<ParameterModule*> modules{8};
        PList<ModeEntry*> modes{4};
    };
    // LoadModules with the branch load that notes what it loads (null outside one).
    bool LoadModules(ModeEntry* mode, bool load, const char* name, const TuningMode* branch, unsigned int count,
                     int& fileReferences, BranchLoad* noted);
    // Notes in `loaded` (when given) a module LoadModules has just loaded (false, the module
    // unloaded again, when there is no room to note it: a load that could not be undone is not
    // kept).
    static bool NoteBranchLoad(BranchLoad* loaded, ParameterModule* module);
    // Unloads what a branch load loaded; nobody can hold any of it yet.
    void UndoBranchLoad(BranchLoad& loaded);
    // A module loaded outside a branch load, as the lookup's own search does: in lazy file mode
    // under a file reference of its own and with its reads checked after the last.
    bool LoadOutsideBranch(ParameterModule* module);
    // Moves the touched entries to the front of m_loadedModes and evicts beyond the bound.
    void TouchAndEvict(ModeEntry** touched, uint32_t touchedCount, bool evicting, const char* name,
                       const TuningMode* branch, unsigned int count, int& fileReferences);
    // Reload helpers: take the loaded state out of the set manager, put a new one's leftovers
    // away after a failed load and bring the old one back, or retire it after success.
    void SetAsideLoadedState(LoadedState& state);
    void RestoreLoadedState(LoadedState& state);
    void RetireLoadedState(LoadedState& state);
    // The reload proper, with m_moduleMutex and m_treeGate held exclusively. `freeSetAside`:
    // destroy what earlier reloads and updates set aside first (false keeps it for later, for
    // the second reload of one lookup).
    bool ReloadHeld(bool inMemory, bool freeSetAside = true);
    // Module names handed out by the listing of GetInfo, whose caller (the live-tuning worker)
    // uses them after the call, when an update may have destroyed the module they came from:
    // one copy per name, kept until the set manager goes.
    const char* StableName(const char* name);
    std::mutex m_namesMutex;
    std::unordered_set<std::string> m_names;
    // Text access helpers.
    bool GetAllValues(ParameterModule* module, const char* subPath, char* out, unsigned int size);
    void MarkAlwaysLoaded(ParameterModule* module);

    // The logging identifier (the binary tag) as other threads read it, the live-tuning worker
    // among them, while a load or reload replaces the tag: the text is copied into one of a few
    // buffers and published by index (-1: none), so a reader never meets a tag being freed. A
    // text already in a buffer is published from there; a new one takes the buffer written
    // longest ago, so a buffer is rewritten only after kIdentifiers - 1 other texts came since.
    static constexpr unsigned int kIdentifiers = 8;
    static constexpr unsigned int kIdentifierSize = 65;
    char m_identifiers[kIdentifiers][kIdentifierSize] = {};
    std::atomic<int> m_identifier{-1};
    unsigned int m_identifiersWritten = 0;  // these two by the loading thread only
    int m_shownIdentifier = -1;
    // Publishes the current binary tag as the logging identifier; after every change of it.
    void NoteLoggingIdentifier();

    // Held by the one thread that reloads after a failed read.
    std::mutex m_reloadMutex;
    // Counts successful reloads, so that a thread whose read failed before another thread's
    // reload does not reload the new file again.
    std::atomic<uint64_t> m_reloadGeneration{0};
    // The reload generation, plus one, whose lookups said they kept a shallower module; 0 for
    // none. Under m_loadMutex.
    uint64_t m_shallowerNoted = 0;

    // A mode tree that a reload or a discarded load set aside, with the symbol table of that
    // load: the records set aside with them point into both, so both stay as long as those
    // records do.
    struct SetAsideTree {
        ParameterFileSymbolTable* symbolTable;
        ModeEntry* root;
        ModeEntry** table;
        uint32_t modeCount;
        std::vector<ModeEntry*> detached;
    };
    std::vector<SetAsideTree> m_replacedTrees;
    // Moves a tree (root, table of `modeCount` slots, detached entries) to m_replacedTrees,
    // leaving the three empty. Room for it is reserved beforehand (ReserveSetAside).
    void SetTreeAside(ParameterFileSymbolTable* symbolTable, ModeEntry*& root, ModeEntry**& table,
                      uint32_t modeCount, PList<ModeEntry*>& detached);
    static void DeleteTree(SetAsideTree& tree);
    // Takes every module not in `kept` out of the entries of a tree kept for a held record,
    // before those modules are destroyed: the tree then files only what lives.
    static void FileOnlyKept(SetAsideTree& tree, const std::unordered_set<const ParameterModule*>& kept);
    // Room, before anything is set aside, for `modules` more records, one symbol table and one
    // tree: setting the loaded state aside then never has to drop a record a caller holds for
    // want of room. False (nothing set aside) when the room cannot be had.
    bool ReserveSetAside(uint32_t modules);
    // Module instances in the registry's lists.
    uint32_t CountInstances();

    // Starts the live-tuning worker after a successful load (none in the base).
    void StartLiveTuning();
    // Sets aside what a load that failed part-way left behind, so that a new load can run; false
    // (nothing changed) when there is no room to keep it aside.
    bool DiscardFailedLoad();
    // Clears the load result; refuses a second load over a good one ("Binary file already loaded")
    // and sets aside what a failed one left behind.
    bool PrepareLoad();
    // The buffer load; `crcChecked` when the caller has already checked this very data.
    bool LoadBuffer(const unsigned char* data, uint64_t length, bool crcChecked);
    // The steps of ReadModeSection, in their order; each false return has logged or recorded why.
    struct ModeSectionLayout;
    struct ModeRecord;
    // A file without a mode section: a table of the one default root.
    bool CreateDefaultModeTree();
    // The head and entry sizes and the entry count the version implies; refuses a section size
    // that is not a whole number of entries.
    bool MeasureModeSection(uint8_t alignment, ModeSectionLayout* layout);
    // The section's bytes: read from `file`, or a view of `data` when the section lies within it.
    bool LocateModeSection(const unsigned char* data, uint32_t length, ParameterBinaryFile* file,
                           SectionBytes* section);
    // The mode table of `count` empty slots (none for 0).
    bool AllocateModeTable(uint32_t count);
    // One entry's fields; refuses an entry cut short.
    bool ReadModeRecord(FieldReader& fields, const ModeSectionLayout& layout, ModeRecord* record);
    // Refuses a mode, parent or link ID outside the table.
    bool CheckModeRecord(const ModeRecord& record, uint32_t count);
    // Puts the entry's mode into its slot and the tree (or shares its parent's entry).
    bool PlaceModeEntry(const ModeRecord& record);
    // Keeps a mode entry outside the tree for release with it; false (the entry deleted) when
    // there is no room.
    bool KeepDetachedMode(ModeEntry* entry);
    // Refuses link cycles among the mode table's slots.
    bool CheckModeLinks();

    // The loaded state came from a load that failed after the section table; the next load
    // replaces it instead of being refused.
    bool m_failedLoad = false;
    // The file object of the running load went to the symbol table, which now owns it.
    bool m_fileHandedOver = false;
    // Mode entries placed in the mode table but not attached to the tree; freed with it.
    PList<ModeEntry*> m_detachedModes{1};
};
