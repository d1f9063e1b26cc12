// The registry table: entries filed under their type keys through growth, a taken key handing
// back the entry already there, and keys too long to be type keys never matching.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/allocguard.h"
#include "tuning/parser/defaultmoduletable.h"
#include "tuning/parser/parametermodule.h"

namespace {

TEST(DefaultModuleTable, FilesFindsAndReplacesAcrossGrowth) {
    zubtest::AllocGuard guard;
    DefaultModuleTable table;
    std::vector<std::string> keys;
    // Keys of every length up to the longest, and many of them, so the table grows from its
    // first size several times and probes wrap around its end.
    for (int i = 0; i < 600; ++i) {
        std::string key = "k" + std::to_string(i);
        key.resize(1 + i % (ModuleData::kTypeKeySize - 1), static_cast<char>('a' + i % 26));
        key[0] = static_cast<char>('A' + i % 26);
        keys.push_back(key);
    }
    std::vector<DefaultModule*> entries;
    for (const std::string& key : keys) {
        auto* entry = new DefaultModule(nullptr, key.c_str());
        const DefaultModuleTable::Placed placed = table.insert(entry);
        if (placed.added) {
            entries.push_back(entry);
        } else {
            // Same text as an earlier key: the slot hands back the earlier entry.
            ASSERT_NE(placed.slot, nullptr);
            EXPECT_STREQ((*placed.slot)->Key, entry->Key);
            EXPECT_NE(*placed.slot, entry);
            delete entry;
        }
    }
    EXPECT_EQ(table.size(), entries.size());
    for (DefaultModule* entry : entries) EXPECT_EQ(table.find(entry->Key), entry) << entry->Key;
    size_t walked = 0;
    for (DefaultModule* entry : table) walked += entry != nullptr ? 1 : 0;
    EXPECT_EQ(walked, entries.size());

    // A taken key's slot can take a new entry under the same key.
    DefaultModule* replacement = new DefaultModule(nullptr, entries[5]->Key);
    const DefaultModuleTable::Placed placed = table.insert(replacement);
    ASSERT_FALSE(placed.added);
    ASSERT_EQ(*placed.slot, entries[5]);
    delete entries[5];
    *placed.slot = entries[5] = replacement;
    EXPECT_EQ(table.find(replacement->Key), replacement);
    EXPECT_EQ(table.size(), entries.size());

    table.DeleteEntries();
    EXPECT_TRUE(table.empty());
    EXPECT_EQ(table.find(keys[0].c_str()), nullptr);
    EXPECT_EQ(guard.Leaked(), 0);
}

TEST(DefaultModuleTable, KeysBeyondTheLongestNeverMatch) {
    zubtest::AllocGuard guard;
    const std::string longest(ModuleData::kTypeKeySize - 1, 'x');
    DefaultModuleTable table;
    // An entry given a longer key holds it cut to the longest a key can be.
    auto* entry = new DefaultModule(nullptr, (longest + "yz").c_str());
    ASSERT_TRUE(table.insert(entry).added);
    EXPECT_EQ(std::string(entry->Key), longest);
    EXPECT_EQ(table.find(longest.c_str()), entry);
    EXPECT_EQ(table.find((longest + "y").c_str()), nullptr);
    EXPECT_EQ(table.find(longest.substr(1).c_str()), nullptr);
    EXPECT_EQ(table.find(""), nullptr);
    EXPECT_EQ(table.find(nullptr), nullptr);
    table.DeleteEntries();
    EXPECT_EQ(guard.Leaked(), 0);
}

}  // namespace
