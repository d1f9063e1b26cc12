#!/usr/bin/env python3
"""Generator of the tuning-module sources.

  gen.py module --schema FILE --out DIR [--names TSV] [--depfile FILE --stamp FILE]
      one header and one source per schema namespace (with --names also the unit's accessors)
  gen.py registry --out DIR [--names TSV] --stamp FILE SCHEMA...
      the registry list (X-macro), the header of all modules and the table of registry rows

With --names (tuning/registry/registered_modules.tsv) a class of the tuning set manager takes its
registered names from that file, the one place they are kept; its schema has no `register` line.

Outputs are written only when their text changed, so an unchanged schema never recompiles.
Standard library only.
"""

import argparse
import os
import sys

sys.dont_write_bytecode = True  # keep the source tree free of caches
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "cmake"))
from genutil import write_if_changed  # noqa: E402
import schema as sc  # noqa: E402

GEN_DIR = "tuning/generated"
# Descriptor tables and registry rows are the engine's, shared between the library's own units:
# they bind inside the library and are never exported from it (the module classes and their
# records keep the default visibility).
INTERNAL = '[[gnu::visibility("hidden")]] '

STORE = {
    None: "None", "u8": "U8", "i8": "I8", "u16": "U16", "i16": "I16", "u32": "U32", "i32": "I32",
    "u64": "U64", "i64": "I64", "f32": "F32", "f64": "F64", "bool": "Bool",
}
CASCADE_BITS = {
    "scalar": "kLogScalar", "enum": "kLogEnum", "count": "kLogCount", "length": "kLogLength",
    "presence": "kLogPresence", "array": "kLogArray",
}
OWN_BITS = {"enum": "kEnumOwnFailure", "array": "kArrayOwnFailure"}
# Profile values of the counted-list keys that set a ListRules bit (recorddesc.h).
LIST_BITS = (("null_block", "register", "kListsRegisterFailed"), ("unload_counts", "keep", "kListsKeepCounts"),
             ("empty_list", "empty", "kListsEmptyText"))


# ----- names ---------------------------------------------------------------------------------

def type_name(ns, st):
    """The C++ name of a structure as the unit `ns` writes it."""
    if st.is_extern or st.unit is ns:
        return st.qualified
    return "%s::%s" % (st.unit.name, st.qualified)


def enum_type(ns, en):
    if en.unit is None or en.unit is ns:
        return en.qualified_name()
    return "%s::%s" % (en.unit.name, en.qualified_name())


def cpp_name(ns, st):
    """The C++ name of a structure from outside its namespace."""
    return st.qualified if st.is_extern else "%s::%s" % (st.unit.name, st.qualified)


def desc_ref(ns, st):
    """The descriptor of a structure: its unit's exported one, or a local one for extern types."""
    if st.is_extern:
        return "kX_" + st.ident
    return "::%s::kDesc_%s" % (st.unit.name, st.ident)


def enum_ref(ns, en):
    if en.reader is not None:
        return "kX_" + en.name.replace("::", "_")
    return "::%s::kEnum_%s" % (en.unit.name, en.ident)


def ctype(ns, m):
    if m.elem == "enum":
        return enum_type(ns, m.enum)
    return sc.SCALARS[m.store][0]


def type_text(m):
    if m.elem == "struct":
        return "Structure"
    if m.elem == "string":
        return "String"
    if m.text:
        return m.text
    if m.elem == "enum":
        return "Enum"
    if m.store:
        return sc.SCALARS[m.store][2]
    return ""


def digits(m):
    if m.digits is not None:
        return m.digits
    if m.store and m.elem != "enum":
        return sc.SCALARS[m.store][3]
    return 0


def needs_unload(st, seen=None):
    seen = seen if seen is not None else set()
    if id(st) in seen:
        return False
    seen.add(id(st))
    for m in st.members:
        if m.elem == "string" or m.shape.name == "counted":
            return True
        if m.elem == "struct" and m.shape.name != "hidden" and needs_unload(m.struct, seen):
            return True
    return False


def cascade_bits(ns, st):
    kinds, own = sc.CASCADES[st.cascade or ns.option("cascade")]
    bits = [CASCADE_BITS[k] for k in sc.READ_KINDS if k in kinds]
    bits += [OWN_BITS[k] for k in own]
    return " | ".join(bits)


def list_rule(ns, st):
    bits = [bit for key, value, bit in LIST_BITS if ns.option(key) == value]
    return " | ".join(bits) if bits else "0"


# Member functions of every generated structure, as (return type, name, parameters, engine call
# with the structure's descriptor for %s): the header declares them, the source defines them.
LOAD_OP = ("bool", "Load", "ParameterFileSymbolTableEntry* entry, unsigned char alignment",
           "return LoadStruct(%s, kSource, this, entry, alignment);")
UNLOAD_OP = ("void", "Unload", "ParameterFileSymbolTable* table", "UnloadStruct(%s, kSource, this, table);")
TEXT_OPS = (
    ("bool", "GetValue", "const char* path, char* out, unsigned int length",
     "return GetValueStruct(%s, this, path, out, length);"),
    ("bool", "SetValue", "const char* path, const char* value", "return SetValueStruct(%s, this, path, value);"),
    ("bool", "GetInfo", "const char* path, PList<ParameterParserInfo>& list",
     "return GetInfoStruct(%s, this, path, list);"),
)


def clone_ops(st):
    return (
        ("%s*" % st.name, "Clone", "", "return static_cast<%s*>(CloneStruct(%%s, this));" % st.qualified, " const"),
        ("void", "CloneFrom", "const %s& source" % st.name, "CloneStructFrom(%s, this, &source);", ""),
    )


def struct_ops(ns, st):
    """The member functions of a structure, each (return, name, parameters, call, qualifier)."""
    ops = (LOAD_OP,) + ((UNLOAD_OP,) if needs_unload(st) else ()) + (TEXT_OPS if ns.text else ())
    ops = tuple(op + ("",) for op in ops)
    return ops + (clone_ops(st) if ns.clone else ())


def enum_reader(ns, en, qualifier, ref):
    """Signature of the reader of enumeration `en` (`ref` "&" or "*")."""
    return "bool %sReadEnum_%s(ParameterFileSymbolTableEntry* entry, %s%s value, unsigned char alignment)" % (
        qualifier, en.name, en.name, ref)


def namespace_ref(ns):
    """How the unit's namespace-level enumeration readers take the value."""
    return "&" if ns.enum_by_reference else "*"


def list_offsets(owner, m):
    """Descriptor offsets of a counted list or optional member: its count word, and its element
    pointer (or member) from the count word."""
    count = "offsetof(%s, %s)" % (owner, m.count_name)
    return count, "offsetof(%s, %s) - %s" % (owner, m.name, count)


def unit_scope(ns):
    """The namespace of the unit's tables (rows, figures): its own when it is the namespace's
    only unit by name, else one inside the namespace named after the unit."""
    return ns.name if ns.unit == ns.name else "%s::unit_%s" % (ns.name, ns.unit)


def own_structs(ns):
    return [st for st in ns.all_structs if not st.is_extern]


# ----- header -------------------------------------------------------------------------------

def member_decl(ns, m, pad):
    """The record fields of one member."""
    shape = m.shape.name
    if m.elem == "struct":
        elem = type_name(ns, m.struct)
    elif m.elem == "string":
        if shape == "one":
            return ["%schar* %s;" % (pad, m.name)]
        elem = "char*"  # an optional text, or a counted list of texts
    else:
        elem = ctype(ns, m)
    if shape in ("one", "hidden"):
        return ["%s%s %s;" % (pad, elem, m.name)]
    if shape == "fixed":
        return ["%s%s %s[%d];" % (pad, elem, m.name, m.count)]
    return ["%suint32_t %s;" % (pad, m.count_name), "%suint32_t %s;" % (pad, m.id_name),
            "%s%s%s %s;" % (pad, elem, "*" if shape == "counted" else "", m.name)]


def emit_struct(st, ns, out, indent):
    pad = "    " * indent
    out.append("%sstruct %s {" % (pad, st.name))
    inner = pad + "    "
    for en in st.enums:
        out.append("%senum %s : uint32_t {};" % (inner, en.name))
    for sub in st.nested:
        emit_struct(sub, ns, out, indent + 1)
    for m in st.members:
        out.extend(member_decl(ns, m, inner))
    out.append("")
    for ret, name, params, _, qual in struct_ops(ns, st):
        out.append("%s%s %s(%s)%s;" % (inner, ret, name, params, qual))
    for en in st.enums:
        out.append("%sstatic %s;" % (inner, enum_reader(ns, en, "", "&")))
    if st.name == ns.record_name and st.parent is None:
        out.append("%sunsigned int GetModified();" % inner)
        out.append("%svoid Release();" % inner)
    out.append("%s};" % pad)


def ordered_top(ns):
    """Namespace-level structs of the unit, each after the structs its members use."""
    done, order = set(), []

    def uses(st):
        found = []
        for m in st.members:
            if m.struct is not None and m.struct.unit is ns:
                top = m.struct
                while top.parent is not None:
                    top = top.parent
                found.append(top)
        for sub in st.nested:
            found.extend(uses(sub))
        return found

    def visit(st, stack):
        if id(st) in done:
            return
        if id(st) in stack:
            raise sc.SchemaError("%s: structs %s use each other by value" % (ns.path, st.name))
        stack.add(id(st))
        for dep in uses(st):
            if dep is not st:
                visit(dep, stack)
        stack.discard(id(st))
        done.add(id(st))
        order.append(st)

    for st in ns.structs:
        visit(st, set())
    return [st for st in order if not st.is_extern]


def id_word(ns):
    """Name of the record's ID word, as the schema names it."""
    if ns.id_word is None:
        raise sc.SchemaError("%s: record %s is not declared" % (ns.path, ns.record_name))
    return ns.id_word


def emit_class_decl(ns):
    cls, rec = ns.class_name, ns.record_name
    out = [
        "class %s : public ParameterModule, public %s {" % (cls, rec),
        "public:",
        "    explicit %s(const char* name);" % cls,
        "    %s(const char* name, ModuleData* data);" % cls,
        "    // In a block fresh from operator new (zeroed): the record is not zeroed again.",
        "    %s(const char* name, ModuleData* data, InZeroedBlock);" % cls,
        "    ~%s() override;" % cls,
        "",
        "    static const char* GetName(const char* name);",
        "    ParameterModule* Create(ModuleData* data, DefaultModule* owner) const override;",
        "    bool LoadModule(ParameterFileSymbolTable* table) override;",
        "    void UnloadModule() override;",
    ]
    if ns.text:
        out += [
            "    bool GetValue(const char* path, char* out, unsigned int size) override;",
            "    bool SetValue(const char* path, const char* value) override;",
            "    bool GetInfo(const char* path, PList<ParameterParserInfo>& list) override;",
        ]
    if ns.clone:
        out += [
            "    // A new module of this class, name and data whose record is a deep copy of this one's;",
            "    // null without memory. Its owner deletes it.",
            "    virtual %s* Clone();" % cls,
        ]
    out += [
        "    void Release() { ParameterModule::Release(); }",
        "    // The record's ID word: the module-table ID in the low 24 bits, text writes in the top byte.",
        "    uint32_t& ModuleIdWord() { return %s; }" % id_word(ns),
    ]
    if ns.tree is not None:
        t = ns.tree
        out += [
            "    // Stamps `node` and its subtree with their depth and the trigger type of that depth.",
            "    static void UpdateTriggerType(%s* variables, %s* node, unsigned int level);" % (
                type_name(ns, t.control[0].struct), type_name(ns, t.node)),
        ]
    out += [
        "",
        "    // A prototype registered under `name`, constructed in a framework block.",
        "    static ParameterModule* NewPrototype(const char* name);",
        "    // The descriptors the engine works from (tools and tests walk them).",
        "    static const zub::records::ModuleDesc& Descriptor();",
        "};",
        "",
    ]
    return out


def emit_header(ns):
    out = [
        "#pragma once",
        "// Generated by tuning/codegen/gen.py from %s. Do not edit." % rel(ns.path),
        "#include <cstdint>",
        "",
        '#include "tuning/records/recordapi.h"',
    ]
    out += ['#include "%s"' % inc for inc in ns.includes]
    out += [
        "",
        "namespace %s {" % ns.name,
        "",
    ]
    for en in ns.enums:
        if en.reader is not None:
            continue  # declared by its own header
        out.append("enum %s : uint32_t {};" % en.name)
        out.append("%s;" % enum_reader(ns, en, "", namespace_ref(ns)))
    if any(en.reader is None for en in ns.enums):
        out.append("")
    for st in ordered_top(ns):
        emit_struct(st, ns, out, 0)
        out.append("")
    out.append("// Descriptors of the unit's structures and enumerations, for the units that use them (inside")
    out.append("// the library only).")
    for st in own_structs(ns):
        out.append("%sextern const zub::records::StructDesc kDesc_%s;" % (INTERNAL, st.ident))
    for en in ns.all_enums():
        out.append("%sextern const zub::records::EnumDesc kEnum_%s;" % (INTERNAL, en.ident))
    out.append("")
    if not ns.types_only:
        out += emit_class_decl(ns)
    out.append("}  // namespace %s" % ns.name)
    out.append("")
    scope = unit_scope(ns)
    out.append("namespace %s {" % scope)
    if not ns.types_only:
        out += [
            "// The registered names of this namespace's class, in registration order.",
            "%sextern const zub::records::RegistryRow kRegistryRows[%d];" % (INTERNAL, len(ns.registers)),
        ]
    out += [
        "// Figures the schema declares next to those the generator computed (tests compare).",
        "extern const zub::records::SchemaFigure kSchemaFigures[];",
        "extern const unsigned int kSchemaFigureCount;",
        "}  // namespace %s" % scope,
        "",
    ]
    return "\n".join(out)


# ----- source -------------------------------------------------------------------------------

def rel(path):
    path = os.path.abspath(path)
    for marker in (os.sep + "tuning" + os.sep + "schema" + os.sep, os.sep + "tests" + os.sep):
        pos = path.rfind(marker)
        if pos >= 0:
            return path[pos + 1:]
    return os.path.basename(path)


def cstr(text):
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


TYPE_WORDS = ("UInt8", "Int8", "UInt16", "Int16", "UInt32", "Int32", "UInt64", "Int64", "Float", "Double",
              "Boolean", "Enum", "String", "Structure")


class Links:
    """The unit's string pool and link tables: member rows hold offsets and indices into them."""

    def __init__(self, ns):
        self.ns = ns
        self.strings = []
        self.string_at = {}
        self.size = 0
        self.structs = []   # descriptor expressions
        self.enums = []

    def string(self, text):
        if text not in self.string_at:
            self.string_at[text] = self.size
            self.strings.append(text)
            self.size += len(text.encode("utf-8")) + 1
        return self.string_at[text]

    def _index(self, table, ref):
        if ref not in table:
            table.append(ref)
        if len(table) >= 0xFFFF:
            raise sc.SchemaError("%s: more than 65534 links" % self.ns.path)
        return table.index(ref)

    def struct(self, st):
        return self._index(self.structs, "&" + desc_ref(self.ns, st))

    def enum(self, en):
        return self._index(self.enums, "&" + enum_ref(self.ns, en))


def member_row(ns, st, m, links):
    flags = "0"
    if m.elem == "enum" and m.shape.name in ("fixed", "counted", "optional"):
        flags = "kElemEnum"
    elif m.elem == "string" and m.shape.name in ("counted", "optional"):
        flags = "kElemString"
    sub = "%du" % links.struct(m.struct) if m.elem == "struct" else "kNoLink"
    read = m.elem == "enum" and m.shape.name != "hidden"  # hidden words are never read
    acc = "%du" % links.enum(m.enum) if read else "kNoLink"
    store = STORE[m.store] if m.store else "None"
    owner = type_name(ns, st)
    offset, item = "offsetof(%s, %s)" % (owner, m.name), "0"
    if m.shape.name in ("counted", "optional"):
        offset, item = list_offsets(owner, m)
    site = m.site if m.site is not None else m.line
    word = type_text(m)
    if word not in TYPE_WORDS:
        raise sc.SchemaError("%s: text must be one of %s" % (m.where, ", ".join(TYPE_WORDS)))
    return "    {%du, %s, %s, %du, %du, %s, %s, Kind::%s, Store::%s, %d, %s, TypeWord::%s},  // %s" % (
        links.string(m.name), offset, item, m.count, site, sub, acc, m.kind, store, digits(m), flags, word, m.name)


def used_structs(ns):
    """Structures whose descriptors the unit defines: its own, and the extern types its members
    use, each after the ones it uses (extern types only where a member uses them)."""
    emitted, order = set(), []

    def visit(st):
        if id(st) in emitted or (st.unit is not ns):
            return
        emitted.add(id(st))
        for sub in st.nested:
            visit(sub)
        for m in st.members:
            if m.struct is not None and m.struct is not st:
                visit(m.struct)
        order.append(st)

    for st in ns.structs:
        if not st.is_extern:
            visit(st)
    return order


def emit_enum_descs(ns, out):
    """EnumDesc of every enumeration a member reads: local thunks for extern readers, and the
    unit's own enumerations in its namespace (after the anonymous namespace)."""
    own = []
    externs = set()
    for st in used_structs(ns):
        for m in st.members:
            if m.elem == "enum" and m.shape.name != "hidden" and m.enum.reader is not None:
                externs.add(id(m.enum))
    for en in ns.enums:
        if en.reader is not None and id(en) in externs:
            ident = enum_ref(ns, en)
            call = "*reinterpret_cast<%s*>(value)" if en.form == "reference" else "reinterpret_cast<%s*>(value)"
            out.append("bool %sRead(ParameterFileSymbolTableEntry* entry, uint32_t* value, unsigned char alignment) {"
                       % ident)
            out.append("    return %s(entry, %s, alignment);" % (en.reader, call % en.name))
            out.append("}")
            out.append("constexpr EnumDesc %s = {%s, nullptr, 0, &%sRead, nullptr, 0u};" % (ident, cstr(en.qualified),
                                                                                          ident))
    for en in ns.all_enums():
        ranges = ", ".join("{%du, %du}" % r for r in en.ranges) or "{1u, 0u}"
        out.append("constexpr uint32_t kRanges_%s[][2] = {%s};" % (en.ident, ranges))
        own.append("constexpr EnumDesc kEnum_%s = {%s, kRanges_%s, %d, nullptr, kSource, %du};" % (
            en.ident, cstr(en.qualified), en.ident, len(en.ranges), en.line or 0))
    return own


def emit_struct_descs(ns, out):
    """Member rows of every structure, the unit's string pool and link tables (in the anonymous
    namespace), local descriptors of extern types; returns the unit's exported descriptors,
    defined in its namespace."""
    exported, local, tables = [], [], []
    links = Links(ns)
    for st in used_structs(ns):
        rows = [member_row(ns, st, m, links) for m in st.members]
        ident = "kRows_" + st.ident
        if rows:
            tables.append("constexpr MemberDesc %s[] = {" % ident)
            tables.extend(rows)
            tables.append("};")
        else:
            ident = "nullptr"
        name = desc_ref(ns, st).split("::")[-1]
        desc = "%s = {%s, %du, sizeof(%s), %s, %s, &kUnit};" % (
            name, ident, len(st.members), type_name(ns, st), cascade_bits(ns, st), list_rule(ns, st))
        if st.is_extern:
            out.append("extern const StructDesc %s;" % name)
            local.append("constexpr StructDesc " + desc)
        else:
            exported.append("constexpr StructDesc " + desc)
    pool = "".join(text + "\\0" for text in links.strings)
    out.append('constexpr char kStrings[] = "%s";' % pool)
    out.append("constexpr const StructDesc* kStructLinks[] = {%s};" % (", ".join(links.structs) or "nullptr"))
    out.append("constexpr const EnumDesc* kEnumLinks[] = {%s};" % (", ".join(links.enums) or "nullptr"))
    # A unit of enums only has no descriptor that points at its unit.
    unused = "" if exported or local else "[[maybe_unused]] "
    out.append(unused + "constexpr UnitDesc kUnit = {kSource, kStrings, kStructLinks, kEnumLinks};")
    out.append("")
    out.extend(tables)
    out.extend(local)
    out.append("")
    return exported


def emit_tree(ns, out):
    t = ns.tree
    rec = ns.record
    node = type_name(ns, t.node)
    ctl_holder, ctl_list = t.control
    root_holder, root_list = t.roots
    out.append("constexpr TreeDesc kTree = {")
    out.append("    &%s," % desc_ref(ns, t.node))
    out.append("    offsetof(%s, %s), offsetof(%s, %s)," % (node, t.depth.name, node, t.type.name))
    out.append("    %s, %s," % list_offsets(node, t.children))
    out.append("    offsetof(%s, %s)," % (rec.qualified, ctl_holder.name))
    out.append("    %s, %s," % list_offsets(type_name(ns, ctl_holder.struct), ctl_list))
    out.append("    offsetof(%s, %s) + %s, %s," % ((rec.qualified, root_holder.name) +
                                                   list_offsets(type_name(ns, root_holder.struct), root_list)))
    out.append("};")


def emit_layout_checks(ns, out):
    # Declared layout checks: the external library reads these records as they stand.
    for st in ns.all_structs:
        if "sizeof" in st.checks:
            out.append("static_assert(sizeof(%s) == %d, \"layout of %s\");" % (
                cpp_name(ns, st), st.checks["sizeof"], st.qualified))
        for key, value in sorted(st.checks.items()):
            if key.startswith("offset."):
                member = key[len("offset."):]
                out.append("static_assert(offsetof(%s, %s) == %d, \"offset of %s::%s\");" % (
                    cpp_name(ns, st), member, value, st.qualified, member))
    out.append("")


def emit_struct_functions(ns, out):
    for st in used_structs(ns):
        if st.is_extern:
            continue  # its operations are its own header's
        q, ident = st.qualified, desc_ref(ns, st)
        for ret, name, params, call, qual in struct_ops(ns, st):
            ret = ret if name != "Clone" else q + "*"
            out.append("%s %s::%s(%s)%s {" % (ret, q, name, params, qual))
            out.append("    " + call % ident)
            out.append("}")
        for en in st.enums:
            out.append("%s {" % enum_reader(ns, en, q + "::", "&"))
            out.append("    return ReadEnumValue(kEnum_%s, kSource, entry, reinterpret_cast<uint32_t*>(&value), "
                       "alignment);" % en.ident)
            out.append("}")
    for en in ns.enums:
        if en.reader is not None:
            continue
        ref = namespace_ref(ns)
        out.append("%s {" % enum_reader(ns, en, "", ref))
        out.append("    return ReadEnumValue(kEnum_%s, kSource, entry, reinterpret_cast<uint32_t*>(%svalue), "
                   "alignment);" % (en.ident, "&" if ref == "&" else ""))
        out.append("}")


def emit_class_functions(ns, out):
    cls, recn = ns.class_name, ns.record_name
    major, minor, patch = ns.version
    out += [
        "",
        "unsigned int %s::GetModified() { return static_cast<%s*>(this)->ModifiedCount; }" % (recn, cls),
        "void %s::Release() { static_cast<%s*>(this)->Release(); }" % (recn, cls),
        "",
        "%s::%s(const char* name) : ParameterModule(name, %d, %d, %du, nullptr), %s() {}" % (
            cls, cls, major, minor, patch, recn),
        "%s::%s(const char* name, ModuleData* data) : ParameterModule(name, %d, %d, %du, data), %s() {}" % (
            cls, cls, major, minor, patch, recn),
        "ZUB_MODULE_LIFETIME %s::%s(const char* name, ModuleData* data, InZeroedBlock)"
        " : ParameterModule(name, %d, %d, %du, data) {}" % (cls, cls, major, minor, patch),
        "ZUB_MODULE_LIFETIME %s::~%s() { if (Loaded) %s::UnloadModule(); }" % (cls, cls, cls),
        "",
        "const char* %s::GetName(const char* name) {" % cls,
        "    return RegisteredName(kNames, %d, name);" % len(ns.registers),
        "}",
        "ParameterModule* %s::Create(ModuleData* data, DefaultModule* owner) const {" % cls,
        "    return CreateModuleInstance<%s>(*this, data, owner, kModule.className);" % cls,
        "}",
        "bool %s::LoadModule(ParameterFileSymbolTable* table) {" % cls,
        "    return LoadModuleRecord(kModule, *this, %s, static_cast<%s*>(this), table);" % (id_word(ns), recn),
        "}",
        "void %s::UnloadModule() { UnloadModuleRecord(kModule, *this, static_cast<%s*>(this)); }" % (cls, recn),
    ]
    if ns.text:
        out += [
            "bool %s::GetValue(const char* path, char* out, unsigned int size) {" % cls,
            "    return %s::GetValue(path, out, size);" % recn,
            "}",
            "bool %s::SetValue(const char* path, const char* value) {" % cls,
            "    if (!%s::SetValue(path, value)) return false;" % recn,
            "    CountTextWrite(%s);" % id_word(ns),
            "    return true;",
            "}",
            "bool %s::GetInfo(const char* path, PList<ParameterParserInfo>& list) {" % cls,
            "    return %s::GetInfo(path, list);" % recn,
            "}",
        ]
    if ns.clone:
        out += [
            "%s* %s::Clone() {" % (cls, cls),
            "    %s* copy = new %s(Name, Data, InZeroedBlock());" % (cls, cls),
            "    if (copy == nullptr) return nullptr;",
            "    copy->Loaded = Loaded;",
            "    CloneStructFrom(*kModule.record, static_cast<%s*>(copy), static_cast<const %s*>(this));" % (
                recn, recn),
            "    return copy;",
            "}",
        ]
    out += [
        "ZUB_MODULE_LIFETIME ParameterModule* %s::NewPrototype(const char* name) {" % cls,
        "    return new %s(name, nullptr, InZeroedBlock());" % cls,
        "}",
    ]
    if ns.tree is not None:
        t = ns.tree
        out += [
            "void %s::UpdateTriggerType(%s* variables, %s* node, unsigned int level) {" % (
                cls, type_name(ns, t.control[0].struct), type_name(ns, t.node)),
            "    zub::records::UpdateTriggerType(kTree, variables, node, level);",
            "}",
        ]
    out += [
        "const zub::records::ModuleDesc& %s::Descriptor() { return kModule; }" % cls,
        "",
    ]


def emit_figures(ns, out):
    figs = []
    for st in ns.all_structs:
        computed = sc.figures(st)
        for key, value in sorted(st.checks.items()):
            if key == "sizeof" or key.startswith("offset."):
                figs.append((st.qualified, key, value, "sizeof(%s)" % cpp_name(ns, st)
                             if key == "sizeof" else "offsetof(%s, %s)" % (
                                 cpp_name(ns, st), key[len("offset."):])))
            elif key in computed:
                figs.append((st.qualified, key, value, "%d" % computed[key]))
            else:
                raise sc.SchemaError("%s: %s: unknown check %s" % (ns.path, st.qualified, key))
    out.append("const zub::records::SchemaFigure kSchemaFigures[] = {")
    for qual, key, declared, computed in figs:
        out.append("    {%s, %s, %du, static_cast<unsigned int>(%s)}," % (cstr(qual), cstr(key), declared,
                                                                       computed))
    if not figs:
        out.append("    {nullptr, nullptr, 0u, 0u},")
    out.append("};")
    out.append("const unsigned int kSchemaFigureCount = %d;" % len(figs))


def emit_source(ns):
    out = [
        "// Generated by tuning/codegen/gen.py from %s. Do not edit." % rel(ns.path),
        '#include "tuning/generated/%s.h"' % ns.unit,
        "",
        "#include <cstddef>",
        "#include <new>",
        "",
        '#include "tuning/records/recordengine.h"',
        "",
        "namespace {",
        "using namespace zub::records;",
        "using namespace %s;" % ns.name,
        "",
        "constexpr const char kSource[] = %s;" % cstr(ns.source),
        "",
    ]
    own_enums = emit_enum_descs(ns, out)
    exported = emit_struct_descs(ns, out)
    if not ns.types_only:
        unloads = needs_unload(ns.record)
        tree = "nullptr"
        if ns.tree is not None:
            emit_tree(ns, out)
            tree = "&kTree"
        out.append("constexpr ModuleDesc kModule = {%s, kSource, &%s, %s, %s, %s, %s};" % (
            cstr(ns.class_name), desc_ref(ns, ns.record), "true" if unloads else "false", tree,
            "true" if ns.text else "false", "true" if ns.option("module_id") == "full" else "false"))
        out.append("constexpr const char* kNames[] = {%s};" % ", ".join(cstr(n) for n in ns.registers))
    out.append("}  // namespace")
    out.append("")
    emit_layout_checks(ns, out)
    out.append("namespace %s {" % ns.name)
    out.append("")
    out.extend(own_enums)
    out.extend(exported)
    out.append("")
    emit_struct_functions(ns, out)
    if not ns.types_only:
        emit_class_functions(ns, out)
    out.append("}  // namespace %s" % ns.name)
    out.append("")
    if not ns.types_only:
        scope = unit_scope(ns)
        out.append("namespace %s {" % scope)
        cls = "::%s::%s" % (ns.name, ns.class_name)
        major, minor, patch = ns.version
        out.append("const zub::records::RegistryRow kRegistryRows[%d] = {" % len(ns.registers))
        for name in ns.registers:
            out.append("    {%s, &%s::NewPrototype, %d, %d, %du, %s, &kModule, %s}," % (
                cstr(name), cls, major, minor, patch, cstr(ns.name), cstr(ns.manager) if ns.manager else "nullptr"))
        out.append("};")
        out.append("}  // namespace %s" % scope)
        out.append("")
    return "\n".join(out)


def emit_accessors_source(ns, backed):
    """The typed accessors of the unit's registered names on the set manager that serves them
    (the tuning set manager, or the class's `manager=`): each passes its name to the generic
    lookup and converts between record and module through the class. The previous record, handed
    back within its life, goes back through the set manager it came from."""
    manager = ns.manager or "TuningSetManager"
    header = sc.MANAGERS.get(ns.manager, "tuning/registry/tuningsetmanager.h")
    out = [
        "// Generated by tuning/codegen/gen.py from %s. Do not edit." % rel(ns.path),
        '#include "tuning/generated/%s.h"' % ns.unit,
        '#include "%s"' % header,
        "",
    ]
    cls, rec = "::%s::%s" % (ns.name, ns.class_name), "::%s::%s" % (ns.name, ns.record_name)
    for name in backed:
        out += [
            "%s* %s::GetModule_%s(const TuningMode* branch, unsigned int count, %s* previous) {" % (
                rec, manager, name, rec),
            "    static const ModuleName key(%s);" % cstr(name),
            "    return static_cast<%s*>(GetModule(key, branch, count, static_cast<%s*>(previous)));" % (cls, cls),
            "}",
        ]
    out.append("")
    return "\n".join(out)


def emit_figures_source(ns):
    """The unit's figures: a source of its own, compiled into the tests only."""
    scope = unit_scope(ns)
    out = [
        "// Generated by tuning/codegen/gen.py from %s. Do not edit." % rel(ns.path),
        '#include "tuning/generated/%s.h"' % ns.unit,
        "",
        "#include <cstddef>",
        "",
    ]
    out.append("namespace %s {" % scope)
    emit_figures(ns, out)
    out.append("}  // namespace %s" % scope)
    out.append("")
    return "\n".join(out)


# ----- registry ------------------------------------------------------------------------------

def emit_registry(namespaces):
    """The registry list (X-macro), the header of every unit, the table of registry rows and the
    table of figures. The tables declare what they list (extern), so they include no unit header."""
    lst = [
        "// Generated by tuning/codegen/gen.py. Do not edit.",
        "// One line per registered name, in schema order:",
        "// ZUB_REGISTERED_MODULE(name, nameSpace, RecordType, ClassType, major, minor, patch)",
    ]
    inc = [
        "#pragma once",
        "// Generated by tuning/codegen/gen.py. Do not edit. Every generated module header.",
    ]
    head = [
        "// Generated by tuning/codegen/gen.py. Do not edit.",
        '#include "tuning/records/recorddesc.h"',
        "",
    ]
    src, figs = list(head), list(head)
    rows, figures = [], []
    for ns in namespaces:
        inc.append('#include "tuning/generated/%s.h"' % ns.unit)
        scope = unit_scope(ns)
        for name in ns.registers:
            lst.append("ZUB_REGISTERED_MODULE(%s, %s, %s, %s, %d, %d, %d)" % (
                name, ns.name, ns.record_name, ns.class_name, *ns.version))
        if ns.types_only:
            table = "nullptr"
        else:
            src.append("namespace %s { %sextern const zub::records::RegistryRow kRegistryRows[%d]; }" % (
                scope, INTERNAL, len(ns.registers)))
            table = "%s::kRegistryRows" % scope
        rows.append("    {%s, %s, %d}," % (cstr(ns.name), table, len(ns.registers)))
        figs.append("namespace %s { extern const zub::records::SchemaFigure kSchemaFigures[]; "
                    "extern const unsigned int kSchemaFigureCount; }" % scope)
        figures.append("    {%s, %s, %s::kSchemaFigures, %s::kSchemaFigureCount}," % (
            cstr(ns.name), cstr(ns.unit), scope, scope))
    tail = ["}  // namespace records", "}  // namespace zub", ""]
    src += ["", "namespace zub {", "namespace records {", "", "const NamespaceRows kGeneratedNamespaces[] = {"]
    src += rows or ["    {nullptr, nullptr, 0},"]
    src += ["};", "const unsigned int kGeneratedNamespaceCount = %d;" % len(rows), ""] + tail
    figs += ["", "namespace zub {", "namespace records {", "", "const NamespaceFigures kGeneratedFigures[] = {"]
    figs += figures or ["    {nullptr, nullptr, nullptr, 0},"]
    figs += ["};", "const unsigned int kGeneratedFigureCount = %d;" % len(figures), ""] + tail
    return "\n".join(lst) + "\n", "\n".join(inc) + "\n", "\n".join(src), "\n".join(figs)


def main(argv):
    parser = argparse.ArgumentParser()
    parser.add_argument("mode", choices=("module", "registry", "figures"))
    parser.add_argument("--schema")
    parser.add_argument("--out", required=False)
    parser.add_argument("--depfile")
    parser.add_argument("--stamp")
    parser.add_argument("--names", help="the registry's data file of registered names: the names of the tuning "
                                            "set manager's classes")
    parser.add_argument("schemas", nargs="*")
    args = parser.parse_intermixed_args(argv)
    try:
        names = sc.RegisteredNames(args.names) if args.names else None
        if args.mode == "module":
            ns = sc.parse(args.schema, names)
            base = os.path.join(args.out, GEN_DIR)
            write_if_changed(os.path.join(base, ns.unit + ".h"), emit_header(ns))
            write_if_changed(os.path.join(base, ns.unit + ".cpp"), emit_source(ns))
            write_if_changed(os.path.join(base, ns.unit + ".figures.cpp"), emit_figures_source(ns))
            if names is not None:
                write_if_changed(os.path.join(base, ns.unit + ".accessors.cpp"), emit_accessors_source(ns, ns.registers))
            if args.depfile:
                target = args.stamp or os.path.join(base, ns.unit + ".cpp")
                deps = [os.path.abspath(__file__), os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                                                "schema.py")]
                deps += [os.path.abspath(d) for d in ns.deps]
                write_if_changed(args.depfile, "%s: %s\n" % (target, " \\\n  ".join(
                    d.replace(" ", "\\ ") for d in deps)))
        elif args.mode == "registry":
            namespaces = [sc.parse(path, names) for path in args.schemas]
            namespaces.sort(key=lambda n: (n.name, n.unit))
            lst, inc, src, figs = emit_registry(namespaces)
            base = os.path.join(args.out, GEN_DIR)
            write_if_changed(os.path.join(base, "registrylist.inc"), lst)
            write_if_changed(os.path.join(base, "allmodules.h"), inc)
            write_if_changed(os.path.join(base, "registryrows.cpp"), src)
            write_if_changed(os.path.join(base, "registryfigures.cpp"), figs)
        else:
            for path in args.schemas:
                ns = sc.parse(path, names)
                for st in ns.all_structs:
                    print(ns.name, st.qualified, sc.figures(st))
        if args.stamp:
            os.makedirs(os.path.dirname(args.stamp), exist_ok=True)
            with open(args.stamp, "w", encoding="utf-8") as handle:
                handle.write("")
    except sc.SchemaError as err:
        print("schema error: %s" % err, file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
