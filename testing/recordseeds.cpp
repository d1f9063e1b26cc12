/*
 * Turns the generated record descriptors into complete tuning files filled with made-up values.
 * ModuleFiles walks the namespaces and their rows, ModuleFile wraps the rows it is given in a
 * fixed mode tree, and FillRecord recurses through each record's members, with ValueBytes and
 * AcceptedValue supplying the data at the leaves. A single counter passed by reference runs
 * through the whole recursion, so the same rows and first value lead to the same field values on
 * each run.
 */
#include "testing/recordseeds.h"

#include <cstring>

#include "tuning/parser/parametermodule.h"

namespace zubfuzz {
namespace {

using zub::records::Kind;
using zub::records::Store;

// The bytes of value k in the member's storage form (little-endian), kept within its range.
std::vector<uint8_t> ValueBytes(Store store, uint32_t k) {
    // Starts as zeros, which is what Store::None returns. `put` copies out.size() bytes, so the
    // variable in each case must be as wide as StoreWidth says for that form.
    std::vector<uint8_t> out(zub::records::StoreWidth(store));
    auto put = [&out](const void* p) { std::memcpy(out.data(), p, out.size()); };
    switch (store) {
        case Store::U8: {
            // Gives 1 to 200 and never 0: k = 199 gives 200, and k = 200 starts again at 1.
            const uint8_t v = static_cast<uint8_t>(k % 200 + 1);
            put(&v);
            break;
        }
        case Store::I8: {
            // Signed forms up to 16 bits give negative values, here -1 to -100: k = 250 leaves 50
            // and gives -51.
            const int8_t v = static_cast<int8_t>(-static_cast<int>(k % 100 + 1));
            put(&v);
            break;
        }
        case Store::Bool: {
            const uint8_t v = 1;
            put(&v);
            break;
        }
        case Store::U16: {
            const uint16_t v = static_cast<uint16_t>(k % 60000 + 1);
            put(&v);
            break;
        }
        case Store::I16: {
            const int16_t v = static_cast<int16_t>(-static_cast<int>(k % 30000 + 1));
            put(&v);
            break;
        }
        case Store::U32: {
            const uint32_t v = k;
            put(&v);
            break;
        }
        case Store::I32: {
            // The remainder stays below the int32_t maximum of 2147483647, so neither the cast nor
            // the negation can overflow.
            const int32_t v = -static_cast<int32_t>(k % 2000000000u);
            put(&v);
            break;
        }
        case Store::U64: {
            const uint64_t v = k;
            put(&v);
            break;
        }
        case Store::I64: {
            // Widened before the negation, so each 32-bit k fits: k = 5 gives -5.
            const int64_t v = -static_cast<int64_t>(k);
            put(&v);
            break;
        }
        case Store::F32: {
            // k = 7 gives 7.5. The half is exact only while k is below 2^23; above that a float
            // has no bit left for it.
            const float v = static_cast<float>(k) + 0.5f;
            put(&v);
            break;
        }
        case Store::F64: {
            const double v = static_cast<double>(k) + 0.5;
            put(&v);
            break;
        }
        case Store::None:
            break;
    }
    return out;
}

// Takes the second number of the last range, so ranges {0, 3} and {8, 9} give 9. Without a
// descriptor or ranges it falls back to 1.
uint32_t AcceptedValue(const zub::records::EnumDesc* desc) {
    if (desc == nullptr || desc->rangeCount == 0) return 1;
    return desc->ranges[desc->rangeCount - 1][1];
}

}  // namespace

void FillRecord(const zub::records::StructDesc& desc, zubtest::RecordBuilder& builder,
                zubtest::TuningFileWriter& writer, uint32_t& counter, uint32_t listCount, uint32_t depth) {
    // Data is appended in descriptor order, so the order of the members decides the layout.
    for (uint32_t i = 0; i < desc.memberCount; ++i) {
        const zub::records::MemberDesc& m = desc.members[i];
        const zub::records::StructDesc* sub = zub::records::SubOf(desc, m);
        const zub::records::EnumDesc* accept = zub::records::EnumOf(desc, m);
        switch (m.kind) {
            case Kind::Scalar: {
                // The counter rises before use: a first value of 7 gives the first scalar 8.
                // Enumerations, raw blocks and hidden members leave it alone.
                const std::vector<uint8_t> bytes = ValueBytes(m.store, ++counter);
                builder.Value(bytes.data(), static_cast<uint32_t>(bytes.size()));
                break;
            }
            case Kind::Array: {
                if (sub != nullptr) {
                    // Elements go straight into the parent's builder, and `depth` stays as it is
                    // because only lists and optionals add a level.
                    for (uint32_t e = 0; e < m.count; ++e) FillRecord(*sub, builder, writer, counter, listCount, depth);
                    break;
                }
                if ((m.flags & zub::records::kElemEnum) != 0) {
                    for (uint32_t e = 0; e < m.count; ++e) builder.Enum(AcceptedValue(accept));
                    break;
                }
                std::vector<uint8_t> block;
                for (uint32_t e = 0; e < m.count; ++e) {
                    const std::vector<uint8_t> bytes = ValueBytes(m.store, ++counter);
                    block.insert(block.end(), bytes.begin(), bytes.end());
                }
                // Plain elements are gathered first, so the builder receives the array as one
                // block and not value by value.
                builder.Block(block.data(), static_cast<uint32_t>(block.size()));
                break;
            }
            case Kind::Struct:
                if (sub != nullptr) FillRecord(*sub, builder, writer, counter, listCount, depth);
                break;
            case Kind::Enum:
                builder.Enum(AcceptedValue(accept));
                break;
            case Kind::List: {
                // List elements get a builder of their own; the parent receives it together with
                // the count.
                zubtest::RecordBuilder elements = writer.Record();
                // A node list of a trigger tree stops after two levels of nodes.
                if (sub == &desc && depth >= 2) {
                    // Ends the recursion of a record that lists itself. Started at depth 0, it
                    // fills nodes at depths 1 and 2, and the node at depth 2 gets an empty list.
                    builder.Array(0, elements);
                    break;
                }
                uint32_t count = 0;
                // Nested lists multiply: with `listCount` 2, a list within a list holds four inner
                // elements in all.
                for (; count < listCount; ++count) {
                    if (sub != nullptr) {
                        FillRecord(*sub, elements, writer, counter, listCount, depth + 1);
                    } else if ((m.flags & zub::records::kElemEnum) != 0) {
                        elements.Enum(AcceptedValue(accept));
                    } else if ((m.flags & zub::records::kElemString) != 0) {
                        elements.String("text-" + std::to_string(++counter));
                    } else {
                        const std::vector<uint8_t> bytes = ValueBytes(m.store, ++counter);
                        elements.Raw(bytes.data(), static_cast<uint32_t>(bytes.size()));
                    }
                }
                builder.Array(count, elements);
                break;
            }
            case Kind::String:
                builder.String("text-" + std::to_string(++counter));
                break;
            case Kind::Raw: {
                const std::vector<uint8_t> zeros(m.count, 0);
                builder.Block(zeros.data(), m.count);
                break;
            }
            case Kind::Optional: {
                // Written as present each time. `depth` rises here too, so a self-listing record
                // inside an optional reaches its limit one level sooner.
                zubtest::RecordBuilder member = writer.Record();
                if (sub != nullptr) {
                    FillRecord(*sub, member, writer, counter, listCount, depth + 1);
                } else if ((m.flags & zub::records::kElemEnum) != 0) {
                    member.Enum(AcceptedValue(accept));
                } else if ((m.flags & zub::records::kElemString) != 0) {
                    member.String("text-" + std::to_string(++counter));
                } else {
                    const std::vector<uint8_t> bytes = ValueBytes(m.store, ++counter);
                    member.Value(bytes.data(), static_cast<uint32_t>(bytes.size()));
                }
                builder.Optional(true, member);
                break;
            }
            case Kind::Hidden:
                break;  // not held by the file
        }
    }
}

// The first three names match as prefixes, but "Vexo" must match whole, so a longer name starting
// with it falls through to Tuning. Case matters.
SeedManager ManagerOf(const char* nameSpace) {
    if (std::strncmp(nameSpace, "vexobitml", 9) == 0) return SeedManager::Bitml;
    if (std::strncmp(nameSpace, "vexofd", 6) == 0 || std::strncmp(nameSpace, "vexofl", 6) == 0) {
        return SeedManager::FaceDetection;
    }
    if (std::strcmp(nameSpace, "Vexo") == 0) return SeedManager::ImageSensor;
    return SeedManager::Tuning;
}

std::vector<uint8_t> ModuleFile(const std::vector<const zub::records::RegistryRow*>& rows,
                                zubtest::FileVersion version, uint32_t firstValue, uint32_t listCount) {
    zubtest::TuningFileWriter w(version);
    w.SetVersion(version.major, version.minor, version.patch);
    w.AddMode(0, 0, 0, 0);     // Default
    w.AddMode(1, 2, 2, 0);     // Usecase 2
    w.AddMode(2, 2, 3, 0);     // Usecase 3
    w.AddMode(3, 3, 1, 1);     // Feature1 1 below Usecase 2
    w.AddMode(4, 2, 5, 0, 1);  // Usecase 5, standing for Usecase 2
    // Runs on across all rows and both records of a row, so no record starts again at the same
    // number.
    uint32_t counter = firstValue;
    for (const zub::records::RegistryRow* row : rows) {
        const zubtest::FileVersion v{row->major, row->minor, row->patch};
        // A file names a module by its type key, which is what the prototype accepts.
        char type[ModuleData::kTypeKeySize];
        ModuleData::GetType(type, row->name);
        zubtest::RecordBuilder root = w.Record();
        FillRecord(*row->module->record, root, w, counter, listCount);
        w.AddModule(type, v, 0, root);
        zubtest::RecordBuilder usecase = w.Record();
        FillRecord(*row->module->record, usecase, w, counter, listCount);
        // The ID lets the nested mode 3 refer to this Usecase entry again without filling a third
        // record.
        const uint32_t id = w.AddModule(type, v, 1, usecase);
        w.DuplicateModule(id, 3);
    }
    return w.Build();
}

std::vector<SetManagerSeed> ModuleFiles() {
    std::vector<SetManagerSeed> seeds;
    const zubtest::FileVersion versions[] = {{5, 0, 0}, {3, 0, 0}};
    // Indexed by SeedManager's numeric values, as is managerNames below. A new enumerator needs a
    // place in both and a higher bound in the last loop.
    std::vector<const zub::records::RegistryRow*> byManager[4];
    for (unsigned int n = 0; n < zub::records::kGeneratedNamespaceCount; ++n) {
        const zub::records::NamespaceRows& ns = zub::records::kGeneratedNamespaces[n];
        for (unsigned int r = 0; r < ns.rowCount; ++r) {
            const zub::records::RegistryRow* row = &ns.rows[r];
            byManager[static_cast<int>(ManagerOf(ns.nameSpace))].push_back(row);
            for (const zubtest::FileVersion& v : versions) {
                const std::string name = std::string(row->name) + "_v" + std::to_string(v.major);
                // Both versions start from the same number, so a row's two files carry the same
                // values: row 3 starts at 300 and its first counted leaf gets 301.
                seeds.push_back({name, ManagerOf(ns.nameSpace), ModuleFile({row}, v, 100 * r, 1)});
            }
        }
    }
    const char* managerNames[] = {"tuning", "bitml", "fd", "sensor"};
    // The tuning set manager's records are large: its files hold one module each.
    for (int m = 1; m < 4; ++m) {
        // A manager without rows gets no combined file.
        if (byManager[m].empty()) continue;
        // These files use version 5.0.0 only, and two elements per list where the single-row files
        // have one.
        seeds.push_back({std::string("all_") + managerNames[m], static_cast<SeedManager>(m),
                         ModuleFile(byManager[m], {5, 0, 0}, 7, 2)});
    }
    return seeds;
}

}  // namespace zubfuzz
