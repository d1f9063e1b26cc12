#!/usr/bin/env python3
"""Generator of the tuning-module sources.

  gen.py module --schema FILE --out DIR [--depfile FILE --stamp FILE]
      one header and one source per schema namespace
  gen.py registry --out DIR --stamp FILE SCHEMA...
      the registry list (X-macro), the header of all modules and the table of registry rows

Outputs are written only when their text changed, so an unchanged schema never recompiles.
Standard library only.
"""

import argparse
import os
import sys

sys.dont_write_bytecode = True  # keep the source tree free of caches
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import schema as sc  # noqa: E402

GEN_DIR = "tuning/generated"

KIND = {
    "scalar": "Scalar", "enum": "Enum", "array": "Array", "struct": "Struct", "list": "List",
    "string": "String", "optional": "Optional", "hidden": "Hidden", "raw": "Raw",
}
STORE = {
    None: "None", "u8": "U8", "i8": "I8", "u16": "U16", "i16": "I16", "u32": "U32", "i32": "I32",
    "u64": "U64", "i64": "I64", "f32": "F32", "f64": "F64", "bool": "Bool",
}


def write_if_changed(path, text):
    try:
        with open(path, encoding="utf-8") as handle:
            if handle.read() == text:
                return False
    except OSError:
        pass
    os.makedirs(os.path.dirname(path), exist_ok=True)
    tmp = path + ".tmp"
    with open(tmp, "w", encoding="utf-8") as handle:
        handle.write(text)
    os.replace(tmp, path)
    return True


def ctype(m):
    if m.enum is not None and m.kind in ("enum", "array", "list", "optional", "hidden"):
        return m.enum.name
    return sc.SCALARS[m.store][0]


def type_text(m):
    if m.kind in ("struct",) or (m.kind in ("list", "optional") and m.struct is not None):
        return "Structure"
    if m.kind == "string":
        return "String"
    if m.text:
        return m.text
    if m.enum is not None:
        return "Enum"
    if m.store:
        return sc.SCALARS[m.store][2]
    return ""


def digits(m):
    if m.digits is not None:
        return m.digits
    if m.store and m.enum is None:
        return sc.SCALARS[m.store][3]
    return 0


def needs_unload(st, seen=None):
    seen = seen if seen is not None else set()
    if id(st) in seen:
        return False
    seen.add(id(st))
    for m in st.members:
        if m.kind in ("string", "list"):
            return True
        if m.kind in ("struct", "optional") and m.struct is not None and needs_unload(m.struct, seen):
            return True
    return False


# Member functions of every generated structure, as (return type, name, parameters, engine call
# with the structure's table for %s): the header declares them, the source defines them.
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


def struct_ops(ns, st):
    """The member functions of a structure: Load, Unload when it holds what unloads, text access."""
    return (LOAD_OP,) + ((UNLOAD_OP,) if needs_unload(st) else ()) + (TEXT_OPS if ns.text else ())


def enum_reader(en, qualifier, ref):
    """Signature of the reader of enumeration `en` (`ref` "&" for a structure's own, "*" otherwise)."""
    return "bool %sReadEnum_%s(ParameterFileSymbolTableEntry* entry, %s%s value, unsigned char alignment)" % (
        qualifier, en.name, en.name, ref)


def list_offsets(owner, m):
    """Descriptor offsets of a counted list or optional member: its count word, and its element
    pointer (or member) from the count word."""
    count = "offsetof(%s, %sCount)" % (owner, m.name)
    return count, "offsetof(%s, %s) - %s" % (owner, m.name, count)


# ----- header -------------------------------------------------------------------------------

def emit_struct(st, ns, out, indent):
    pad = "    " * indent
    out.append("%sstruct %s {" % (pad, st.name))
    inner = pad + "    "
    for en in st.enums:
        out.append("%senum %s : uint32_t {};" % (inner, en.name))
    for sub in st.nested:
        emit_struct(sub, ns, out, indent + 1)
    for m in st.members:
        if m.kind in ("scalar", "hidden"):
            out.append("%s%s %s;" % (inner, ctype(m), m.name))
        elif m.kind == "enum":
            out.append("%s%s %s;" % (inner, m.enum.name, m.name))
        elif m.kind in ("array", "raw"):
            out.append("%s%s %s[%d];" % (inner, ctype(m), m.name, m.count))
        elif m.kind == "struct":
            out.append("%s%s %s;" % (inner, m.struct.qualified, m.name))
        elif m.kind == "string":
            out.append("%schar* %s;" % (inner, m.name))
        elif m.kind in ("list", "optional"):
            elem = m.struct.qualified if m.struct is not None else ctype(m)
            out.append("%suint32_t %sCount;" % (inner, m.name))
            out.append("%suint32_t %sID;" % (inner, m.name))
            out.append("%s%s%s %s;" % (inner, elem, "*" if m.kind == "list" else "", m.name))
    out.append("")
    for ret, name, params, _ in struct_ops(ns, st):
        out.append("%s%s %s(%s);" % (inner, ret, name, params))
    for en in st.enums:
        out.append("%sstatic %s;" % (inner, enum_reader(en, "", "&")))
    if st.name == ns.record_name and st.parent is None:
        out.append("%sunsigned int GetModified();" % inner)
        out.append("%svoid Release();" % inner)
    out.append("%s};" % pad)


def ordered_top(ns):
    """Namespace-level structs, each after the structs its members use."""
    done, order = set(), []

    def uses(st):
        found = []
        for m in st.members:
            if m.struct is not None:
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


CASCADE_FLAGS = {"direct": "0", "scalars": "kCascadeScalars", "plain": "kCascadePlain"}


def cpp_name(ns, st):
    """The C++ name of a structure from outside its namespace."""
    return st.qualified if st.is_extern else "%s::%s" % (ns.name, st.qualified)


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
        out.append("%s;" % enum_reader(en, "", "*"))
    if any(en.reader is None for en in ns.enums):
        out.append("")
    for st in ordered_top(ns):
        emit_struct(st, ns, out, 0)
        out.append("")
    cls, rec = ns.class_name, ns.record_name
    out += [
        "class %s : public ParameterModule, public %s {" % (cls, rec),
        "public:",
        "    explicit %s(const char* name);" % cls,
        "    %s(const char* name, ModuleData* data);" % cls,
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
                t.control[0].struct.qualified, t.node.qualified),
        ]
    out += [
        "",
        "    // A prototype registered under `name`, constructed in a framework block.",
        "    static ParameterModule* NewPrototype(const char* name);",
        "    // The descriptors the engine works from (tools and tests walk them).",
        "    static const zub::records::ModuleDesc& Descriptor();",
        "};",
        "",
        "// The registered names of this namespace's class, in registration order.",
        "extern const zub::records::RegistryRow kRegistryRows[%d];" % len(ns.registers),
        "// Figures the schema declares next to those the generator computed (tests compare).",
        "extern const zub::records::SchemaFigure kSchemaFigures[];",
        "extern const unsigned int kSchemaFigureCount;",
        "",
        "}  // namespace %s" % ns.name,
        "",
    ]
    return "\n".join(out)


# ----- source -------------------------------------------------------------------------------

def rel(path):
    path = os.path.abspath(path)
    marker = os.sep + "tuning" + os.sep + "schema" + os.sep
    pos = path.rfind(marker)
    return path[pos + 1:] if pos >= 0 else os.path.basename(path)


def cstr(text):
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


def emit_source(ns):
    out = [
        "// Generated by tuning/codegen/gen.py from %s. Do not edit." % rel(ns.path),
        '#include "tuning/generated/%s.h"' % ns.name,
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
    enum_ids = {}

    def enum_desc(en):
        if id(en) in enum_ids:
            return enum_ids[id(en)]
        ident = "kEnum%d" % len(enum_ids)
        enum_ids[id(en)] = ident
        if en.reader is not None:
            # A shared enumeration: its own reader holds the accept set and the message.
            out.append("bool %sRead(ParameterFileSymbolTableEntry* entry, uint32_t* value, unsigned char alignment) {"
                       % ident)
            out.append("    return %s(entry, reinterpret_cast<%s*>(value), alignment);" % (en.reader, en.name))
            out.append("}")
            out.append("constexpr EnumDesc %s = {%s, nullptr, 0, &%sRead};" % (ident, cstr(en.qualified), ident))
            return ident
        ranges = ", ".join("{%du, %du}" % r for r in en.ranges) or "{1u, 0u}"
        out.append("constexpr uint32_t %sRanges[][2] = {%s};" % (ident, ranges))
        out.append("constexpr EnumDesc %s = {%s, %sRanges, %d, nullptr};" % (ident, cstr(en.qualified), ident,
                                                                             len(en.ranges)))
        return ident

    def struct_ident(st):
        return "kS_" + st.ident

    # Post-order: a structure's table after the tables of the structures it uses.
    emitted = set()
    order = []

    def visit(st):
        if id(st) in emitted:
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
            visit(st)  # extern types only where a member uses them

    for en in ns.enums:
        if en.reader is None:
            enum_desc(en)
    # Structures that refer to themselves (trigger trees) need their table declared first.
    for st in order:
        if any(m.struct is st for m in st.members):
            out.append("extern const StructDesc %s;" % struct_ident(st))
    for st in order:
        for en in st.enums:
            enum_desc(en)
        for m in st.members:
            if m.enum is not None and m.kind != "hidden":
                enum_desc(m.enum)
        rows = []
        for m in st.members:
            flags = "kElemEnum" if (m.enum is not None and m.kind in ("array", "list", "optional")) else "0"
            sub = "&" + struct_ident(m.struct) if m.struct is not None else "nullptr"
            read = m.enum is not None and m.kind != "hidden"  # hidden words are never read
            acc = "&" + enum_ids[id(m.enum)] if read else "nullptr"
            store = STORE[m.store] if m.store else "None"
            offset, item = "offsetof(%s, %s)" % (st.qualified, m.name), "0"
            if m.kind in ("list", "optional"):
                offset, item = list_offsets(st.qualified, m)
            site = m.site if m.site is not None else m.line
            rows.append("    {%s, %s, %s, %s, %du, %du, Kind::%s, Store::%s, %d, %s, %s, %s}," % (
                cstr(m.name), cstr(type_text(m)), offset, item, m.count, site, KIND[m.kind], store,
                digits(m), flags, sub, acc))
        ident = struct_ident(st)
        if rows:
            out.append("constexpr MemberDesc %sMembers[] = {" % ident)
            out.extend(rows)
            out.append("};")
            members = ident + "Members"
        else:
            members = "nullptr"
        cascade = st.cascade or ns.profile.get("cascade", "direct")
        out.append("constexpr StructDesc %s = {%s, %du, sizeof(%s), %s};" % (
            ident, members, len(st.members), st.qualified, CASCADE_FLAGS[cascade]))
        out.append("")

    rec = ns.record
    if rec is None:
        raise sc.SchemaError("%s: record %s is not declared" % (ns.path, ns.record_name))
    unloads = needs_unload(rec)
    tree = "nullptr"
    if ns.tree is not None:
        t = ns.tree
        node = t.node.qualified
        ctl_holder, ctl_list = t.control
        root_holder, root_list = t.roots
        out.append("constexpr TreeDesc kTree = {")
        out.append("    &%s," % struct_ident(t.node))
        out.append("    offsetof(%s, %s), offsetof(%s, %s)," % (node, t.depth.name, node, t.type.name))
        out.append("    %s, %s," % list_offsets(node, t.children))
        out.append("    offsetof(%s, %s)," % (rec.qualified, ctl_holder.name))
        out.append("    %s, %s," % list_offsets(ctl_holder.struct.qualified, ctl_list))
        out.append("    offsetof(%s, %s) + %s, %s," % ((rec.qualified, root_holder.name) +
                                                       list_offsets(root_holder.struct.qualified, root_list)))
        out.append("};")
        tree = "&kTree"
    out.append("constexpr ModuleDesc kModule = {%s, kSource, &%s, %s, %s, %s};" % (
        cstr(ns.class_name), struct_ident(rec), "true" if unloads else "false", tree,
        "true" if ns.text else "false"))
    out.append("constexpr const char* kNames[] = {%s};" % ", ".join(cstr(n) for n in ns.registers))
    out.append("}  // namespace")
    out.append("")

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

    out.append("namespace %s {" % ns.name)
    out.append("")
    for st in order:
        if st.is_extern:
            continue  # its operations are its own header's
        q, ident = st.qualified, struct_ident(st)
        for ret, name, params, call in struct_ops(ns, st):
            out.append("%s %s::%s(%s) {" % (ret, q, name, params))
            out.append("    " + call % ident)
            out.append("}")
        for en in st.enums:
            out.append("%s {" % enum_reader(en, q + "::", "&"))
            out.append("    return ReadEnumValue(%s, kSource, entry, reinterpret_cast<uint32_t*>(&value), "
                       "alignment);" % enum_ids[id(en)])
            out.append("}")
    for en in ns.enums:
        if en.reader is not None:
            continue
        out.append("%s {" % enum_reader(en, "", "*"))
        out.append("    return ReadEnumValue(%s, kSource, entry, reinterpret_cast<uint32_t*>(value), alignment);" %
                   enum_desc(en))
        out.append("}")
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
        "%s::~%s() { if (Loaded) %s::UnloadModule(); }" % (cls, cls, cls),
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
    out += [
        "ParameterModule* %s::NewPrototype(const char* name) { return new %s(name); }" % (cls, cls),
    ]
    if ns.tree is not None:
        t = ns.tree
        out += [
            "void %s::UpdateTriggerType(%s* variables, %s* node, unsigned int level) {" % (
                cls, t.control[0].struct.qualified, t.node.qualified),
            "    zub::records::UpdateTriggerType(kTree, variables, node, level);",
            "}",
        ]
    out += [
        "const zub::records::ModuleDesc& %s::Descriptor() { return kModule; }" % cls,
        "",
        "const zub::records::RegistryRow kRegistryRows[%d] = {" % len(ns.registers),
    ]
    for name in ns.registers:
        out.append("    {%s, &%s::NewPrototype, %d, %d, %du, %s, &kModule}," % (cstr(name), cls, major, minor,
                                                                                patch, cstr(ns.name)))
    out.append("};")
    out.append("")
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
    out.append("")
    out.append("}  // namespace %s" % ns.name)
    out.append("")
    return "\n".join(out)


# ----- registry ------------------------------------------------------------------------------

def emit_registry(namespaces):
    lst = [
        "// Generated by tuning/codegen/gen.py. Do not edit.",
        "// One line per registered name, in schema order:",
        "// ZUB_REGISTERED_MODULE(name, nameSpace, RecordType, ClassType, major, minor, patch)",
    ]
    inc = [
        "#pragma once",
        "// Generated by tuning/codegen/gen.py. Do not edit. Every generated module header.",
    ]
    src = [
        "// Generated by tuning/codegen/gen.py. Do not edit.",
        '#include "tuning/generated/allmodules.h"',
        "",
        "namespace zub {",
        "namespace records {",
        "",
        "const NamespaceRows kGeneratedNamespaces[] = {",
    ]
    for ns in namespaces:
        inc.append('#include "tuning/generated/%s.h"' % ns.name)
        for name in ns.registers:
            lst.append("ZUB_REGISTERED_MODULE(%s, %s, %s, %s, %d, %d, %d)" % (
                name, ns.name, ns.record_name, ns.class_name, *ns.version))
        src.append("    {%s, %s::kRegistryRows, %d, %s::kSchemaFigures, %s::kSchemaFigureCount}," % (
            cstr(ns.name), ns.name, len(ns.registers), ns.name, ns.name))
    src += [
        "};",
        "const unsigned int kGeneratedNamespaceCount = %d;" % len(namespaces),
        "",
        "}  // namespace records",
        "}  // namespace zub",
        "",
    ]
    return "\n".join(lst) + "\n", "\n".join(inc) + "\n", "\n".join(src)


def main(argv):
    parser = argparse.ArgumentParser()
    parser.add_argument("mode", choices=("module", "registry", "figures"))
    parser.add_argument("--schema")
    parser.add_argument("--out", required=False)
    parser.add_argument("--depfile")
    parser.add_argument("--stamp")
    parser.add_argument("schemas", nargs="*")
    args = parser.parse_intermixed_args(argv)
    try:
        if args.mode == "module":
            ns = sc.parse(args.schema)
            base = os.path.join(args.out, GEN_DIR)
            write_if_changed(os.path.join(base, ns.name + ".h"), emit_header(ns))
            write_if_changed(os.path.join(base, ns.name + ".cpp"), emit_source(ns))
            if args.depfile:
                target = args.stamp or os.path.join(base, ns.name + ".cpp")
                deps = [os.path.abspath(__file__), os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                                                "schema.py")]
                deps += [os.path.abspath(d) for d in ns.deps]
                write_if_changed(args.depfile, "%s: %s\n" % (target, " \\\n  ".join(
                    d.replace(" ", "\\ ") for d in deps)))
        elif args.mode == "registry":
            namespaces = [sc.parse(path) for path in args.schemas]
            namespaces.sort(key=lambda n: n.name)
            lst, inc, src = emit_registry(namespaces)
            base = os.path.join(args.out, GEN_DIR)
            write_if_changed(os.path.join(base, "registrylist.inc"), lst)
            write_if_changed(os.path.join(base, "allmodules.h"), inc)
            write_if_changed(os.path.join(base, "registryrows.cpp"), src)
        else:
            for path in args.schemas:
                ns = sc.parse(path)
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
