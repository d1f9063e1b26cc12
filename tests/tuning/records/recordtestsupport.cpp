/*
 * Builds the input and the expected output of the record tests in one walk over a record's
 * descriptors. FillRecord takes the members in descriptor order, writes a value for those the file
 * holds and notes the path and text a later read must give. FillList and FillOptional write to an
 * entry of their own and come back into FillRecord for nested structures. One running counter,
 * raised before each use, feeds the whole walk. ValueOf decides the number for both sides:
 * PutValue stores it and ValueText spells it out, so the two must change together.
 */
#include "recordtestsupport.h"

#include <cstring>

#include "tuning/records/recordvalue.h"



namespace recordtest {

using zub::records::Kind;
using zub::records::Store;

// Gathers pointers into the generated tables, not copies of the rows; a namespace without rows
// adds nothing.
std::vector<const zub::records::RegistryRow*> AllRows() {
    std::vector<const zub::records::RegistryRow*> rows;
    for (unsigned int i = 0; i < zub::records::kGeneratedNamespaceCount; ++i) {
        const auto& ns = zub::records::kGeneratedNamespaces[i];
        for (unsigned int r = 0; r < ns.rowCount; ++r) rows.push_back(&ns.rows[r]);
    }
    return rows;
}

TestSetManager::TestSetManager() : TestSetManager(AllRows()) {}

TestSetManager::TestSetManager(const std::vector<const zub::records::RegistryRow*>& rows) {
    // The prototype is made with the name it is registered under, since two names can stand for
    // one kind of record, as actuatorDriver and actuatorDriver1 do.
    for (const auto* row : rows) Register(row->name, row->prototype(row->name));
}

namespace {
// The k-th value FillRecord writes: floats k + 0.5, signed integers -k, unsigned k, narrow
// forms kept within their range, booleans 1.
double ValueOf(Store store, uint32_t k) {
    switch (store) {
        case Store::F32:
        case Store::F64:
            return k + 0.5;
        case Store::I8:
            // Stays within -100 to -1, so it fits the byte and is never 0: k = 250 gives -51.
            // Numbers 100 apart therefore share a value, as numbers 200 apart do for U8.
            return -static_cast<double>(k % 100 + 1);
        case Store::U8:
            return k % 200 + 1;
        case Store::I16:
            return -static_cast<double>(k % 30000 + 1);
        case Store::U16:
            return k % 60000 + 1;
        case Store::Bool:
            return 1;
        case Store::I32:
        case Store::I64:
            return -static_cast<double>(k);
        default:
            return k;
    }
}

// Floats printed without fraction digits (integers held as floats) get k + 0.25, which prints
// as k whether the text rounds or truncates.
bool Whole(const zub::records::MemberDesc& m) { return m.store == Store::F32 && m.digits == 0; }

// With a block, the bytes are appended to it and the builder is left alone, so the caller must
// hand the finished block over itself; with null they go straight to the builder as one value.
void PutValue(zubtest::RecordBuilder& b, const zub::records::MemberDesc& m, uint32_t k, std::vector<uint8_t>* block) {
    uint8_t bytes[8] = {};
    const uint32_t width = zub::records::StoreWidth(m.store);
    // The number is converted to its stored form in a scratch buffer of 8 bytes, enough for the
    // widest form, and just the first `width` bytes are passed on.
    zub::records::StoreNumber(bytes, m.store, Whole(m) ? k + 0.25 : ValueOf(m.store, k));
    if (block != nullptr) {
        block->insert(block->end(), bytes, bytes + width);
    } else {
        b.Value(bytes, width);
    }
}

// Must make the same choice as PutValue: a whole-number float with k = 12 is stored as 12.25 and
// expected as 12, while other floats are stored as 12.5 and expected as 12.5.
std::string TextOf(const zub::records::MemberDesc& m, uint32_t k) {
    return Whole(m) ? std::to_string(k) : ValueText(m.store, k);
}
}  // namespace

// The fraction .5 is exact in binary, so floats need no rounding here as long as k is small enough
// for the type. Integers are spelled from ValueOf, which keeps the wrapping of narrow forms: I8
// with k = 250 reads -51.
std::string ValueText(Store store, uint32_t k) {
    const double v = ValueOf(store, k);
    if (store == Store::F32 || store == Store::F64) return std::to_string(k) + ".5";
    return v < 0 ? "-" + std::to_string(static_cast<uint64_t>(-v)) : std::to_string(static_cast<uint64_t>(v));
}

// The result is copied into a string before the local key buffer goes away, so the caller may keep
// it.
std::string EntryType(const char* registeredName) {
    char key[ModuleData::kTypeKeySize];
    return ModuleData::GetType(key, registeredName);
}

// Taking the top of the last range picks a value beyond any gaps: a set of 0 to 2 and 5 to 7 gives
// 7.
uint32_t AcceptedValue(const zub::records::EnumDesc& desc) {
    return desc.rangeCount == 0 ? 1u : desc.ranges[desc.rangeCount - 1][1];
}

namespace {
// A fixed array of values: one packed block; the first and last elements and the whole array
// are expected.
void FillValueArray(const zub::records::MemberDesc& m, zubtest::RecordBuilder& builder, const std::string& path,
                    std::vector<Expect>& expect, uint32_t& counter) {
    std::vector<uint8_t> block;
    std::string all;
    for (uint32_t e = 0; e < m.count; ++e) {
        const uint32_t k = ++counter;
        PutValue(builder, m, k, &block);
        if (e > 0) all += ",";
        all += TextOf(m, k);
        // With a single element both conditions hold at once, and it is still noted once.
        if (e == 0 || e + 1 == m.count) {
            expect.push_back({path + "[" + std::to_string(e) + "]", TextOf(m, k)});
        }
    }
    builder.Block(block.data(), static_cast<uint32_t>(block.size()));
    // For three U32 values after counter 4 the text is 5,6,7, next to [0] as 5 and [2] as 7.
    expect.push_back({path, all});
}

// A counted list of one element in its own entry.
void FillList(const zub::records::StructDesc& desc, const zub::records::MemberDesc& m,
              zubtest::RecordBuilder& builder, const std::string& path, std::vector<Expect>& expect,
              uint32_t& counter, zubtest::TuningFileWriter& writer, uint32_t depth) {
    const zub::records::StructDesc* sub = zub::records::SubOf(desc, m);
    const zub::records::EnumDesc* accept = zub::records::EnumOf(desc, m);
    auto elements = writer.Record();
    if (sub != nullptr) {
        // A node list of a tree stops after two levels of nodes.
        if (sub == &desc && depth >= 2) {
            // Without this stop a node type that lists itself would recurse without end. The first
            // node list is written at depth 1 and its children at depth 2, whose own list is then
            // written empty. The noted path checks that no element can be read there, and the
            // return keeps the one-element write below from following.
            builder.Array(0, elements);
            expect.push_back({path + "[0].start", "<false>"});
            return;
        }
        FillRecord(*sub, elements, path + "[0].", expect, counter, &writer, depth + 1);
    } else if ((m.flags & zub::records::kElemEnum) != 0) {
        elements.Enum(AcceptedValue(*accept));
        // The list has one element, so the text of the whole list is that value with no comma.
        expect.push_back({path, std::to_string(AcceptedValue(*accept))});
    } else if ((m.flags & zub::records::kElemString) != 0) {
        // Texts have no text access: nothing to expect.
        elements.String("text-" + std::to_string(++counter));
    } else {
        // A list of values: one packed block in its entry.
        std::vector<uint8_t> block;
        const uint32_t k = ++counter;
        PutValue(elements, m, k, &block);
        elements.Raw(block.data(), static_cast<uint32_t>(block.size()));
        expect.push_back({path, TextOf(m, k)});
    }
    // Written last, once the element's data is complete; the count must match the single element
    // put into the entry.
    builder.Array(1, elements);
}

// An optional member, present, in its own entry.
void FillOptional(const zub::records::StructDesc& desc, const zub::records::MemberDesc& m,
                  zubtest::RecordBuilder& builder, const std::string& path, std::vector<Expect>& expect,
                  uint32_t& counter, zubtest::TuningFileWriter& writer, uint32_t depth) {
    const zub::records::StructDesc* sub = zub::records::SubOf(desc, m);
    const zub::records::EnumDesc* accept = zub::records::EnumOf(desc, m);
    auto member = writer.Record();
    if (sub != nullptr) {
        // Path segments of an optional structure carry no index, unlike those of a list. The depth
        // grows here too, so a node list inside it reaches its stop sooner.
        FillRecord(*sub, member, path + ".", expect, counter, &writer, depth + 1);
    } else if ((m.flags & zub::records::kElemEnum) != 0) {
        member.Enum(AcceptedValue(*accept));
        expect.push_back({path, std::to_string(AcceptedValue(*accept))});
    } else if ((m.flags & zub::records::kElemString) != 0) {
        // Nothing is noted for this text, but it still takes a number, so later values depend on
        // it.
        member.String("text-" + std::to_string(++counter));
    } else {
        const uint32_t k = ++counter;
        PutValue(member, m, k, nullptr);
        expect.push_back({path, TextOf(m, k)});
    }
    builder.Optional(true, member);
}
}  // namespace

void FillRecord(const zub::records::StructDesc& desc, zubtest::RecordBuilder& builder, const std::string& prefix,
                std::vector<Expect>& expect, uint32_t& counter, zubtest::TuningFileWriter* writer, uint32_t depth) {
    for (uint32_t i = 0; i < desc.memberCount; ++i) {
        const zub::records::MemberDesc& m = desc.members[i];
        const zub::records::StructDesc* sub = zub::records::SubOf(desc, m);
        const zub::records::EnumDesc* accept = zub::records::EnumOf(desc, m);
        const std::string path = prefix + zub::records::NameOf(desc, m);
        switch (m.kind) {
            case Kind::Scalar: {
                const uint32_t k = ++counter;
                PutValue(builder, m, k, nullptr);
                expect.push_back({path, TextOf(m, k)});
                break;
            }
            case Kind::Array: {
                if (sub != nullptr) {
                    for (uint32_t e = 0; e < m.count; ++e) {
                        // Elements lie one after another in the same entry, so the depth stays the
                        // same, and each draws fresh numbers from the counter.
                        FillRecord(*sub, builder, path + "[" + std::to_string(e) + "].", expect, counter, writer,
                                   depth);
                    }
                    break;
                }
                if ((m.flags & zub::records::kElemEnum) != 0) {
                    // Enumerations take nothing from the counter; the elements all hold the same
                    // accepted value, so three of value 5 read 5,5,5.
                    const uint32_t v = AcceptedValue(*accept);
                    std::string all;
                    for (uint32_t e = 0; e < m.count; ++e) {
                        builder.Enum(v);
                        all += (e > 0 ? "," : "") + std::to_string(v);
                    }
                    expect.push_back({path, all});
                    break;
                }
                FillValueArray(m, builder, path, expect, counter);
                break;
            }
            case Kind::Struct:
                FillRecord(*sub, builder, path + ".", expect, counter, writer, depth);
                break;
            case Kind::Enum: {
                const uint32_t v = AcceptedValue(*accept);
                builder.Enum(v);
                expect.push_back({path, std::to_string(v)});
                break;
            }
            case Kind::List:
                // Without a writer there is no way to make the separate entry, so neither a count
                // nor a pointer is written.
                if (writer != nullptr) FillList(desc, m, builder, path, expect, counter, *writer, depth);
                break;
            case Kind::Optional:
                if (writer != nullptr) FillOptional(desc, m, builder, path, expect, counter, *writer, depth);
                break;
            case Kind::String: {
                const std::string text = "text-" + std::to_string(++counter);
                builder.String(text);
                expect.push_back({path, text});
                break;
            }
            case Kind::Raw: {
                // Raw bytes are written as zeros to keep the following members in place; no text
                // is expected and the counter does not move.
                const std::vector<uint8_t> zeros(m.count, 0);
                builder.Block(zeros.data(), m.count);
                break;
            }
            case Kind::Hidden:
                break;  // not held by the file
        }
    }
}

}  // namespace recordtest
