// The table of registered names (tuning/registry/registered_modules.tsv) and the generated
// classes that back it: which names are backed yet, and whether the backing agrees with the
// table in namespace, record type, version and order.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "tuning/parser/parametermodule.h"
#include "tuning/registry/registerednames.h"

namespace {

using zub::registry::kRegisteredNameCount;
using zub::registry::kRegisteredNames;
using zub::registry::RegisteredName;

// Generated namespaces that belong to the other set managers, not to the tuning set manager.

std::string Key(const char* name) {
    char key[ModuleData::kTypeKeySize];
    return ModuleData::GetType(key, name);
}

std::string Version(uint32_t major, uint32_t minor, uint32_t patch) {
    return std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
}

// The names of one namespace in table order.
std::map<std::string, std::vector<const RegisteredName*>> NamesByNamespace() {
    std::map<std::string, std::vector<const RegisteredName*>> out;
    for (const RegisteredName& item : kRegisteredNames) out[item.nameSpace].push_back(&item);
    return out;
}

TEST(RegisteredNames, ReportsUnbackedNamesAndChecksEveryBackedOne) {
    const auto byNamespace = NamesByNamespace();
    unsigned int unbacked = 0;
    for (const RegisteredName& item : kRegisteredNames) {
        const zub::records::RegistryRow* row = zub::registry::FindGeneratedRow(item.nameSpace, item.name);
        if (row == nullptr) {
            ++unbacked;
            continue;
        }
        SCOPED_TRACE(std::to_string(item.index) + " " + item.name);
        EXPECT_EQ(Version(row->major, row->minor, row->patch), Version(item.major, item.minor, item.patch))
            << "registered with the wrong version";
        EXPECT_STREQ(row->nameSpace, item.nameSpace);
        ASSERT_NE(row->module, nullptr);
        EXPECT_EQ(std::string(row->module->className), std::string(item.record) + "Class");
    }
    // The schemas must register each namespace's names in table order, and nothing else.
    for (unsigned int i = 0; i < zub::records::kGeneratedNamespaceCount; ++i) {
        const zub::records::NamespaceRows& ns = zub::records::kGeneratedNamespaces[i];
        // Types-only units register nothing; classes of another set manager (`manager=`) are not
        // the registry's.
        if (ns.rowCount == 0 || ns.rows[0].manager != nullptr) continue;
        SCOPED_TRACE(ns.nameSpace);
        auto found = byNamespace.find(ns.nameSpace);
        ASSERT_NE(found, byNamespace.end()) << "a generated namespace the registry does not list";
        std::vector<std::string> expected, generated;
        for (const RegisteredName* item : found->second) expected.push_back(item->name);
        for (unsigned int r = 0; r < ns.rowCount; ++r) generated.push_back(ns.rows[r].name);
        EXPECT_EQ(generated, expected) << "names registered in the wrong order, or missing, or foreign";
    }
    std::printf("[ registry ] %u of %u registered names are not yet backed by a schema\n", unbacked,
                kRegisteredNameCount);
    RecordProperty("unbacked_names", static_cast<int>(unbacked));
}

TEST(RegisteredNames, TableKeepsTheRegistrationRules) {
    std::set<std::string> names, keys;
    std::vector<std::string> namespaceOrder;
    unsigned int renamedKeys = 0;
    for (unsigned int i = 0; i < kRegisteredNameCount; ++i) {
        const RegisteredName& item = kRegisteredNames[i];
        EXPECT_EQ(item.index, i + 1);
        EXPECT_TRUE(names.insert(item.name).second) << "twice: " << item.name;
        const std::string key = Key(item.name);
        EXPECT_TRUE(keys.insert(key).second) << "key twice: " << key;
        if (key != item.name) ++renamedKeys;
        // No registered name is long enough to be shortened: the key is the name less its prefix.
        EXPECT_EQ(key.find('-'), std::string::npos) << item.name;
        if (namespaceOrder.empty() || namespaceOrder.back() != item.nameSpace) namespaceOrder.push_back(item.nameSpace);
    }
    EXPECT_EQ(names.size(), 757u);
    EXPECT_EQ(renamedKeys, 21u);
    // The names of one class stand together: each namespace forms one run.
    EXPECT_EQ(namespaceOrder.size(), 466u);
    EXPECT_EQ(std::set<std::string>(namespaceOrder.begin(), namespaceOrder.end()).size(), 466u);
    // Indexes 1 to 626 carry versioned namespaces, 627 to 757 unversioned ones.
    const std::regex versioned(".*_[0-9]+_[0-9]+(_[0-9]+)?");
    for (const RegisteredName& item : kRegisteredNames) {
        EXPECT_EQ(std::regex_match(item.nameSpace, versioned), item.index <= 626) << item.name;
    }
    EXPECT_STREQ(kRegisteredNames[626].name, "t2tconfigdata");
}

TEST(RegisteredNames, VersionsFollowTheNamespaceDigitsExceptTheSixExceptions) {
    const std::map<std::string, std::string> exceptions = {
        {"ldc_1_0_0", "3.0.0"}, {"anr_1_3_0", "1.0.0"}, {"anr_1_3_1", "1.0.1"},
        {"lsc_3_4_0", "3.4.1"}, {"mf_1_0_0", "1.0.1"},  {"swmctf_1_0_0", "2.0.0"}};
    const std::regex digits(".*_([0-9]+)_([0-9]+)_([0-9]+)");
    std::set<std::string> seen;
    for (const RegisteredName& item : kRegisteredNames) {
        std::cmatch m;
        if (!std::regex_match(item.nameSpace, m, digits)) continue;
        const std::string registered = Version(item.major, item.minor, item.patch);
        auto exception = exceptions.find(item.nameSpace);
        if (exception != exceptions.end()) {
            EXPECT_EQ(registered, exception->second) << item.name;
            seen.insert(item.nameSpace);
        } else {
            EXPECT_EQ(registered, m[1].str() + "." + m[2].str() + "." + m[3].str()) << item.name;
        }
        // "_v2" names live in x.y.1 or x.y.2 namespaces, the others in x.y.0 ones.
        const bool v2 = std::strlen(item.name) > 3 && std::strcmp(item.name + std::strlen(item.name) - 3, "_v2") == 0;
        EXPECT_EQ(v2, m[3].str() != "0") << item.name;
    }
    EXPECT_EQ(seen.size(), exceptions.size());
}

}  // namespace
