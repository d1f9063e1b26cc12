/*
 * Loads and releases a test record made of a number and a text, and registers its module class
 * with a set manager. LoadModule finds the entry by the low 24 bits of SymbolId and passes the
 * cursor to Load, which reads the number, runs the hook if one is set, then reads the text.
 * UnloadModule hands the text back through the symbol table in Data, and the destructor calls it
 * if the module is still loaded.
 */
#include "tests/tuning/parser/textmodule_testsupport.h"

#include <cstring>
#include <utility>

#include "tuning/parser/parameterfilesymboltable.h"
#include "tuning/parser/parameterfilesymboltableentry.h"

namespace testtext_1_0_0 {

std::function<void()> TextRecordTypeClass::s_betweenReads;

bool TextRecordType::Load(ParameterFileSymbolTableEntry* entry, uint8_t alignment) {
    if (entry == nullptr || !entry->ReadScalar(&number, 4, alignment)) return false;
    if (TextRecordTypeClass::s_betweenReads) {
        // The hook is moved out and the static cleared before the call, so a load started inside
        // the hook does not run it again.
        const std::function<void()> hook = std::move(TextRecordTypeClass::s_betweenReads);
        TextRecordTypeClass::s_betweenReads = nullptr;
        hook();
    }
    return entry->ReadStringMember(&text, alignment);
}

void TextRecordType::Unload(ParameterFileSymbolTable* table) {
    ParameterFileSymbolTableEntry::UnloadStringMember(table, &text);
    number = 0;
}

TextRecordTypeClass::TextRecordTypeClass(const char* name)
    : ParameterModule(name, 1, 0, 0u, nullptr), TextRecordType() {}

// TextRecordType is not initialised here, so the block must already be zeroed; the constructor
// above zeroes the members itself.
TextRecordTypeClass::TextRecordTypeClass(const char* name, ModuleData* data, InZeroedBlock)
    : ParameterModule(name, 1, 0, 0u, data) {}

TextRecordTypeClass::~TextRecordTypeClass() {
    if (Loaded) TextRecordTypeClass::UnloadModule();
}

const char* TextRecordTypeClass::GetName(const char* type) {
    char key[ModuleData::kTypeKeySize];
    return type != nullptr && std::strcmp(ModuleData::GetType(key, kName), type) == 0 ? kName : type;
}

ParameterModule* TextRecordTypeClass::Create(ModuleData* data, DefaultModule* owner) const {
    return CreateModuleInstance<TextRecordTypeClass>(*this, data, owner, "TextRecordTypeClass");
}

bool TextRecordTypeClass::LoadModule(ParameterFileSymbolTable* table) {
    if (Loaded) return true;
    ParameterFileSymbolTableEntry cursor;
    const bool found = table != nullptr && table->Find(&cursor, SymbolId & 0x00FFFFFFu, true);
    const bool ok = found && TextRecordType::Load(&cursor, table->GetDataAlignment());
    ++ModifiedCount;
    // Set even after a failed read, because UnloadModule returns at once when Loaded is false and
    // would leave a half-read record in place.
    Loaded = true;
    if (ok) return true;
    UnloadModule();
    return false;
}

void TextRecordTypeClass::UnloadModule() {
    if (!Loaded) return;
    TextRecordType::Unload(Data != nullptr ? Data->SymbolTable : nullptr);
    Loaded = false;
}

}  // namespace testtext_1_0_0

namespace zubtest {

TextModuleSetManager::TextModuleSetManager(bool allowLazyFile) : TestModuleSetManager(allowLazyFile) {
    Register(testtext_1_0_0::TextRecordTypeClass::kName,
             new testtext_1_0_0::TextRecordTypeClass(testtext_1_0_0::TextRecordTypeClass::kName));
}

}  // namespace zubtest
