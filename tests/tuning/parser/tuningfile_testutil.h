#pragma once
// Loads a written tuning file into a symbol table the way a set manager does, in buffer mode or
// lazy file mode, for the tests of the table and the read cursor.
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "testing/scratchdir.h"
#include "testing/tuningfilewriter.h"
#include "tuning/parser/imodetable.h"
#include "tuning/parser/modeentry.h"
#include "tuning/parser/parameterbinaryfile.h"
#include "tuning/parser/parameterfileheader.h"
#include "tuning/parser/parameterfilesymboltable.h"
#include "tuning/parser/parameterfilesymboltableentry.h"

namespace tuningfiletest {

// Every mode id names the one root entry.
class OneModeTable : public IModeTable {
public:
    OneModeTable() : m_root(new ModeEntry(true, true)) {}
    ~OneModeTable() { delete m_root; }
    ModeEntry* GetModeEntry(unsigned int) override { return m_root; }

private:
    ModeEntry* m_root;
};

struct LoadedFile {
    std::vector<uint8_t> bytes;
    std::string path;
    ParameterFileHeader header;
    OneModeTable modes;
    std::unique_ptr<ParameterFileSymbolTable> table;
    uint8_t alignment = 1;
    bool loaded = false;

    ~LoadedFile() {
        table.reset();
        if (!path.empty()) unlink(path.c_str());
    }

    // Header, sections and table Load; lazy: from a file written to a temporary path.
    bool Load(const std::vector<uint8_t>& fileBytes, bool lazy) {
        bytes = fileBytes;
        uint32_t position = 0, sectionTable = 0;
        const uint32_t length = static_cast<uint32_t>(bytes.size());
        if (!header.ReadHeader(bytes.data(), length, &position, &sectionTable, &alignment)) return false;
        position = sectionTable;
        if (!header.ReadSectionInfo(bytes.data(), length, &position, alignment)) return false;
        table.reset(new ParameterFileSymbolTable(nullptr, nullptr, nullptr, header.m_binaryVersion));
        if (!lazy) {
            loaded = table->Load(ParameterFileSymbolTable::Source::Buffer(bytes.data(), length), header, &modes,
                                 alignment);
            return loaded;
        }
        static int counter = 0;
        path = zubtest::ScratchPath("tuningfile_" + std::to_string(++counter) + ".bin");
        zubtest::TuningFileWriter::WriteBytes(path, bytes);
        ParameterBinaryFile* file = new ParameterBinaryFile(path.c_str(), nullptr, true);
        loaded = table->Load(ParameterFileSymbolTable::Source::File(path.c_str(), file, file->FileSize()), header,
                             &modes, alignment);
        // As the set manager does: drop the load's reference, and keep only the index.
        table->FileReference(-1);
        table->FreeEntryData();
        return loaded;
    }

    std::vector<uint8_t> EntryData(uint32_t id, bool moduleTable) {
        ParameterFileSymbolTableEntry cursor;
        if (!table->Find(&cursor, id, moduleTable) || cursor.m_data == nullptr) return {};
        return std::vector<uint8_t>(cursor.m_data, cursor.m_data + cursor.m_size);
    }
};

}  // namespace tuningfiletest
