// The module contract: type keys, module data, creation through a prototype, loading,
// text-write counting, the registry entry's instance list and Release.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

#include "testing/allocguard.h"
#include "testing/logcapture.h"
#include "testing/scratchdir.h"
#include "testing/tuningfilewriter.h"
#include "tests/tuning/parser/module_testsupport.h"
#include "tuning/parser/imodetable.h"
#include "tuning/parser/modeentry.h"
#include "tuning/parser/parameterfilesymboltable.h"

namespace {

using testmod_1_2_0::TestRecordTypeClass;
using zubtest::TestModuleAt;
using TestSetManager = zubtest::TestModuleSetManager;
using zubtest::TuningFileWriter;

// The text is copied into a std::string before `key` goes out of scope, so the result stays valid
// even where GetType answers with a pointer into that buffer.
std::string Key(const char* name) {
    char key[ModuleData::kTypeKeySize];
    return ModuleData::GetType(key, name);
}

TEST(ModuleContract, TypeKeys) {
    // The prefix is matched without regard to case and is stripped once, with the underscore after
    // it if more text follows: "veldarium_" alone keeps "_", and "veldarium" alone stays whole. A
    // key holds at most 32 characters. A longer one keeps its first 8, then a '-', then its last
    // 23, so the 33-character name loses "ij" to the dash. The last long row shows that the prefix
    // goes before the length is judged.
    const struct {
        const char* name;
        const char* key;
    } cases[] = {
        {"veldarium_", "_"},
        {"veldarium", "veldarium"},
        {"veldarium_ica20", "ica20"},
        {"VELDARIUM_ica20", "ica20"},
        {"veldariumica20", "ica20"},
        {"veldarium_veldarium_x", "veldarium_x"},
        {"my_veldarium_x", "my_veldarium_x"},
        {"abcdefghijklmnopqrstuvwxyz012345", "abcdefghijklmnopqrstuvwxyz012345"},
        {"abcdefghijklmnopqrstuvwxyz0123456", "abcdefgh-klmnopqrstuvwxyz0123456"},
        {"veldarium_abcdefghijklmnopqrstuvwxyz0123456", "abcdefgh-klmnopqrstuvwxyz0123456"},
        {"", ""},
    };
    zubtest::AllocGuard guard;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Key(c.name), c.key);
        EXPECT_LE(Key(c.name).size(), 32u);
        // A module keeps its name and the same key (made in the name's block, not by GetType).
        ParameterModule* module = new TestRecordTypeClass(c.name);
        ASSERT_NE(module, nullptr);
        EXPECT_STREQ(module->Name, c.name);
        EXPECT_STREQ(module->TypeKey, c.key);
        // The base destructor is virtual, so deleting through the base pointer still ends in
        // TestRecordTypeClass::operator delete, the counterpart of the operator that made the
        // block.
        delete module;
    }
    EXPECT_EQ(guard.Leaked(), 0);
}

// A mode table of one entry for module data made outside a load.
class OneModeTable : public IModeTable {
public:
    // Mode id 0 stands for mode 2, submode 5; the tests read these numbers back as the path "2.5"
    // and as the ModeValue of a created module.
    OneModeTable() : m_entry(new ModeEntry(true, true)) { m_entry->Initialize(0, 2, 5, nullptr); }
    ~OneModeTable() { delete m_entry; }
    // Every id but 0 answers null, which drives the failed lookup for mode id 3 below.
    ModeEntry* GetModeEntry(unsigned int modeId) override { return modeId == 0 ? m_entry : nullptr; }
    ModeEntry* m_entry;
};

TEST(ModuleContract, ModuleDataAndCreate) {
    // The guard sits outside the inner block, so everything made inside is destroyed before
    // Leaked() is read; checking within the block would count live objects as leaks.
    zubtest::AllocGuard guard;
    {
        // The manager and the table come before the module data because the records point to both
        // and so have to be destroyed first.
        TestSetManager mgr;
        OneModeTable table;
        zubtest::LogCapture log;
        const uint64_t version = VersionUnion(1, 2, 0).Value;
        // The arguments are module id 7, DupId 0, the mode table, the type key, the packed
        // version, mode id 0 and the manager.
        ModuleData data(7, 0, &table, "testmod", version, 0, &mgr);
        EXPECT_EQ(data.Mode, table.m_entry);
        EXPECT_STREQ(data.ModePath, "2.5");
        ModuleData missingMode(8, 0, &table, "testmod", version, 3, &mgr);
        EXPECT_NE(missingMode.Mode, nullptr);  // a stand-in entry, released with the record
        EXPECT_STREQ(missingMode.ModePath, "");
        EXPECT_TRUE(log.Contains("Failed to find ModeID 3 in mode table when creating ModuleData"));
        // Without a table no substitute entry is made, so Mode stays null, unlike after the failed
        // lookup above; a null type reads back as an empty string.
        ModuleData noTable(9, 0, nullptr, nullptr, version, 0, &mgr);
        EXPECT_EQ(noTable.Mode, nullptr);
        EXPECT_STREQ(noTable.Type, "");
        EXPECT_TRUE(log.Contains("ModuleData called with nullptr modeTable parameter"));
        EXPECT_TRUE(log.Contains("ModuleData called with nullptr type parameter"));

        TestRecordTypeClass prototype("veldarium_testmod");
        // No prototype is handed over here, because this one lives on the stack and must not be
        // freed by the owner.
        DefaultModule owner(nullptr);
        ParameterModule* first = prototype.Create(&data, &owner);
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(prototype.Create(&data, &owner), first);  // a second Create reuses it
        EXPECT_STREQ(first->Name, "veldarium_testmod");
        EXPECT_EQ(first->ModeValue.Mode, 2);
        EXPECT_EQ(first->ModeValue.SubMode, 5);
        // No text write has been counted yet, so the top byte is zero and the whole word equals
        // the module id.
        EXPECT_EQ(static_cast<TestRecordTypeClass*>(first)->SymbolId, 7u);
        // An entry whose DupId names an entry with an instance gets that instance.
        ModuleData duplicate(11, 7, &table, "testmod", version, 0, &mgr);
        EXPECT_EQ(prototype.Create(&duplicate, &owner), first);
        // DupId 12 is the record's own id and no instance exists for it yet, so Create makes a new
        // one and appends it behind the first.
        ModuleData sharing(12, 12, &table, "testmod", version, 0, &mgr);
        ParameterModule* second = prototype.Create(&sharing, &owner);
        ASSERT_NE(second, nullptr);
        EXPECT_NE(second, first);
        EXPECT_EQ(static_cast<TestRecordTypeClass*>(second)->SymbolId, 12u);
        EXPECT_EQ(owner.Head->Module, first);
        EXPECT_EQ(owner.Tail->Module, second);

        // Version first: both differing reports only the version.
        log.Clear();
        // In the expected message, 4 is major version 4 alone, and 131073 is 1 + 2 * 65536: the
        // major number fills the low 16 bits, the minor the next 16, and patch 0 adds nothing.
        ModuleData wrong(13, 0, &table, "other", VersionUnion(4, 0, 0).Value, 0, &mgr);
        EXPECT_EQ(prototype.Create(&wrong, &owner), nullptr);
        EXPECT_TRUE(log.Contains(
            "Unable to create TestRecordTypeClass, binary version (4) does not match source version (131073)"));
        EXPECT_FALSE(log.Contains("binary name"));
        // Only the case of the first letter differs, yet the type is refused: the type comparison
        // is exact, while the prefix match in the type keys ignores case.
        ModuleData wrongName(14, 0, &table, "Testmod", version, 0, &mgr);
        EXPECT_EQ(prototype.Create(&wrongName, &owner), nullptr);
        EXPECT_TRUE(log.Contains(
            "Unable to create TestRecordTypeClass, binary name (Testmod) does not match source name (testmod)"));
        EXPECT_EQ(prototype.Create(nullptr, &owner), nullptr);
        // GetName: the registered name whose key the type text is, else the text itself.
        EXPECT_STREQ(TestRecordTypeClass::GetName("testmod"), "veldarium_testmod");
        // This name is registered without the prefix, so its key is the name itself; "zzz" is
        // registered nowhere and comes back by the fallback.
        EXPECT_STREQ(TestRecordTypeClass::GetName("testmod_alt"), "testmod_alt");
        EXPECT_STREQ(TestRecordTypeClass::GetName("zzz"), "zzz");
    }
    EXPECT_EQ(guard.Leaked(), 0);
}

TEST(ModuleContract, DefaultModuleInstanceList) {
    zubtest::AllocGuard guard;
    {
        // The heap prototype passes to the owner, which has to free it for the leak check at the
        // end to hold.
        DefaultModule owner(new TestRecordTypeClass("veldarium_testmod"));
        EXPECT_EQ(owner.Find(1), nullptr);
        EXPECT_FALSE(owner.AddModule(nullptr));
        EXPECT_EQ(owner.Head, nullptr);
        auto* a = new TestRecordTypeClass("a");
        auto* b = new TestRecordTypeClass("b");
        auto* c = new TestRecordTypeClass("c");
        owner.AddModule(a);
        owner.AddModule(b);
        EXPECT_EQ(owner.Find(5), a);  // instances without Data match any id
        // Removing the last node has to bring Tail back to a, so that c is then appended directly
        // behind a.
        owner.RemoveModule(b);  // the tail
        EXPECT_EQ(owner.Tail->Module, a);
        owner.AddModule(c);
        EXPECT_EQ(owner.Head->Module, a);
        EXPECT_EQ(owner.Head->Next->Module, c);
        EXPECT_EQ(owner.Tail->Module, c);
        // This one was never added, so removing it must change nothing in the chain.
        TestRecordTypeClass stranger("s");
        owner.RemoveModule(&stranger);
        EXPECT_EQ(owner.Head->Next->Module, c);
        // RemoveModule only unlinks: a and c stay valid and can be added again below, and an
        // emptied chain has to reset Head as well as Tail.
        owner.RemoveModule(a);
        owner.RemoveModule(c);
        EXPECT_EQ(owner.Head, nullptr);
        EXPECT_EQ(owner.Tail, nullptr);
        owner.AddModule(c);
        owner.AddModule(a);
        delete b;  // removed: the caller owns it; a and c go with the owner
    }
    EXPECT_EQ(guard.Leaked(), 0);
}

// Find answers from an index by module id; it must give what a scan of the chain in order
// gives after every kind of change to the chain.
TEST(ModuleContract, DefaultModuleFindFollowsTheChain) {
    zubtest::AllocGuard guard;
    {
        zubtest::LogCapture log;  // module data made without a mode table logs that
        // Two records share id 7 so that the order of duplicates can be checked. All four are
        // declared before the owner and thus outlive the modules that refer to them.
        ModuleData d7(7, 0, nullptr, "testmod", 0, 0, nullptr);
        ModuleData d7again(7, 0, nullptr, "testmod", 0, 0, nullptr);
        ModuleData d9(9, 0, nullptr, "testmod", 0, 0, nullptr);
        ModuleData d12(12, 0, nullptr, "testmod", 0, 0, nullptr);
        DefaultModule owner(nullptr);
        auto* first7 = new TestRecordTypeClass("m", &d7);
        auto* second7 = new TestRecordTypeClass("m", &d7again);
        auto* only9 = new TestRecordTypeClass("m", &d9);
        auto* noData = new TestRecordTypeClass("m");
        auto* only12 = new TestRecordTypeClass("m", &d12);
        // An index built for the empty chain would go stale here if the additions that follow did
        // not refresh it.
        EXPECT_EQ(owner.Find(7), nullptr);  // searched before anything was added
        for (ParameterModule* m : {static_cast<ParameterModule*>(first7), static_cast<ParameterModule*>(second7),
                                   static_cast<ParameterModule*>(only9), static_cast<ParameterModule*>(noData),
                                   static_cast<ParameterModule*>(only12)}) {
            owner.AddModule(m);
        }
        struct Case {
            uint32_t id;
            ParameterModule* expected;
        };
        auto check = [&owner](std::initializer_list<Case> cases, const char* step) {
            for (const Case& c : cases) EXPECT_EQ(owner.Find(c.id), c.expected) << step << ": id " << c.id;
        };
        // The first of an id wins; an instance without Data matches every id from its place on.
        check({{7, first7}, {9, only9}, {12, noData}, {99, noData}}, "appended");
        // The index may not simply drop id 7 with its first holder; second7 has to take over.
        owner.RemoveModule(first7);
        check({{7, second7}, {9, only9}, {12, noData}}, "first removed");
        // noData stood before only12 and hid it. With noData gone, 12 reaches its own module and
        // the unknown id 99 finds nothing.
        owner.RemoveModule(noData);
        check({{7, second7}, {12, only12}, {99, nullptr}}, "no-data removed");
        // Both now stand at the end: noData comes after only12 and first7 after second7, so 12 and
        // 7 keep their answers and only 99 changes.
        owner.AddModule(noData);
        owner.AddModule(first7);
        check({{7, second7}, {12, only12}, {99, noData}}, "appended again");
        // The nodes leave the owner without being destroyed; until RestoreChain puts them back,
        // nothing but `chain` leads to them.
        const DefaultModule::Chain chain = owner.TakeChain();
        check({{7, nullptr}, {99, nullptr}}, "taken");
        EXPECT_EQ(owner.Head, nullptr);
        // It shares d7 with first7, which sits in the taken chain, so a leftover index entry for
        // id 7 would show up as the wrong module.
        auto* other7 = new TestRecordTypeClass("m", &d7);
        owner.AddModule(other7);
        check({{7, other7}}, "other chain");
        // This destroys other7 alone; the modules of the taken chain must survive to be restored.
        owner.DeleteInstances();
        check({{7, nullptr}}, "deleted");
        owner.RestoreChain(chain);
        check({{7, second7}, {12, only12}, {99, noData}}, "restored");
    }
    EXPECT_EQ(guard.Leaked(), 0);
}

TEST(ModuleContract, LoadModuleAndTextWriteCounting) {
    zubtest::AllocGuard guard;
    {
        TuningFileWriter w;
        w.AddMode(0, 0, 0, 0);
        auto rec = w.Record();
        // The fields follow the order in which TestRecordType::Load reads them: value 9, gain
        // 1.25, then the two floats of the range.
        rec.U32(9).F32(1.25f).F32(2.0f).F32(3.0f);
        w.AddModule("testmod", {1, 2, 0}, 0, rec);
        auto shortRec = w.Record();
        shortRec.U32(1).F32(2.0f);  // ends inside the range
        w.AddModule("testmod_alt", {1, 2, 0}, 0, shortRec);
        const std::string path = zubtest::ScratchPath("module.bin");
        ASSERT_TRUE(w.WriteToFile(path));
        TestSetManager mgr(true);
        zubtest::LogCapture log;
        // A module whose record does not load does not fail the file's load.
        EXPECT_TRUE(mgr.LoadBinaryParameters(path.c_str())) << mgr.GetLastError();
        EXPECT_TRUE(log.Contains("Failed to read symbol table entry"));
        ParameterFileSymbolTable* table = mgr.GetSymbolTable();
        // This reference is given back by FileReference(-1) below; the LoadModule calls in between
        // read records through the table again.
        table->FileReference(1);

        TestRecordTypeClass* m = TestModuleAt(mgr, 0);
        ASSERT_NE(m, nullptr);
        EXPECT_TRUE(m->Loaded);
        EXPECT_EQ(m->ModifiedCount, 1u);
        EXPECT_EQ(m->GetModified(), 1u);
        // A module whose record load failed stays unloaded, counted once.
        TestRecordTypeClass* alt = TestModuleAt(mgr, 0, "testmod_alt");
        ASSERT_NE(alt, nullptr);
        EXPECT_FALSE(alt->Loaded);
        EXPECT_EQ(alt->ModifiedCount, 1u);
        EXPECT_EQ(alt->value, 1u);  // fields read before the failure stay

        // Loaded: nothing more happens.
        EXPECT_TRUE(m->LoadModule(mgr.GetSymbolTable()));
        EXPECT_EQ(m->ModifiedCount, 1u);

        // Each successful write raises both ModifiedCount and the top byte of SymbolId. After 255
        // writes the byte is full, and the next one takes it to 1, skipping 0. ModifiedCount goes
        // on: 1 from the load + 255 + 1 = 257.
        for (int i = 0; i < 255; ++i) ASSERT_TRUE(m->SetValue("value", "5"));
        EXPECT_EQ(m->SymbolId >> 24, 255u);
        EXPECT_TRUE(m->SetValue("value", "6"));
        EXPECT_EQ(m->SymbolId >> 24, 1u);
        EXPECT_EQ(m->ModifiedCount, 257u);
        // An unknown member name is refused, and a refused write is not counted.
        EXPECT_FALSE(m->SetValue("nothing", "1"));
        EXPECT_EQ(m->ModifiedCount, 257u);
        // The low 24 bits still find the entry.
        m->UnloadModule();
        log.Clear();
        EXPECT_TRUE(m->LoadModule(table)) << log.Dump();
        // The reload reads the record afresh, so the 6 written as text gives way to the 9 in the
        // file.
        EXPECT_EQ(m->value, 9u);
        EXPECT_EQ(m->ModifiedCount, 258u);

        // An ID missing from the module table: counted, not loaded.
        m->UnloadModule();
        const uint32_t saved = m->SymbolId;
        // Overwriting the whole word also clears the write count in the top byte; the message
        // prints the word unmasked, so it shows exactly 77.
        m->SymbolId = 77;
        log.Clear();
        EXPECT_FALSE(m->LoadModule(table));
        EXPECT_TRUE(log.Contains("TestRecordTypeClass::LoadModule Failed to find module ID (77) in Symbol Table"));
        EXPECT_FALSE(m->Loaded);
        EXPECT_EQ(m->ModifiedCount, 259u);
        m->SymbolId = saved;
        table->FileReference(-1);

        // Release: logged without module data.
        TestRecordTypeClass loose("loose");
        log.Clear();
        loose.Release();
        EXPECT_TRUE(log.Contains("Attempt to release module reference when Data or SetManager is nullptr. Module loose"));
        char text[16];
        // The call goes through the base to reach the virtual override; the record of a module
        // made by name alone starts zeroed, hence "0".
        ParameterModule& base = loose;
        EXPECT_TRUE(base.GetValue("value", text, sizeof(text)));
        EXPECT_STREQ(text, "0");
        std::remove(path.c_str());
    }
    EXPECT_EQ(guard.Leaked(), 0);
}

TEST(ModuleContract, AllocationFailureInCreateLeavesNothingBehind) {
    zubtest::AllocGuard guard;
    {
        TestSetManager mgr;
        OneModeTable table;
        ModuleData data(7, 0, &table, "testmod", VersionUnion(1, 2, 0).Value, 0, &mgr);
        TestRecordTypeClass prototype("veldarium_testmod");
        DefaultModule owner(nullptr);
        // Each round moves the injected failure to a later allocation, so that Create is
        // interrupted at different stages.
        for (uint64_t n = 1; n <= 4; ++n) {
            Vexo::Alloc::FailAllocationAfter(n);
            ParameterModule* made = prototype.Create(&data, &owner);
            // The injection is ended at once, before the checks and the cleanup can run into it.
            Vexo::Alloc::FailAllocationAfter(0);
            if (made != nullptr) {
                EXPECT_EQ(owner.Head->Module, made);
                // A surviving instance has to go before the next round, since Create would
                // otherwise hand it out again without making anything new.
                owner.RemoveModule(made);
                delete made;
            }
        }
        EXPECT_EQ(owner.Head, nullptr);
    }
    EXPECT_EQ(guard.Leaked(), 0);
}

}  // namespace
