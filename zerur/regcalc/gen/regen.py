#!/usr/bin/env python3
"""Generator of the register records of the register calculators.

  regen.py generate --schema FILE --out DIR [--depfile FILE --stamp FILE]
      the record header and one source per unit (per version when the record has versions)
  regen.py outputs --schema FILE --out DIR
      the files `generate` writes, one per line (read by CMake at configure time)

Each record becomes: its packed struct (4-byte packing) with static_asserts on size and every
offset, its default setter and its straight-line validator calling the typed checks of
zerur/regcalc/zerurcommonutils.h. Outputs are written only when their text changed.
Standard library only.
"""

import argparse
import os
import re
import sys

sys.dont_write_bytecode = True  # keep the source tree free of caches
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "cmake"))
from genutil import write_if_changed  # noqa: E402
import regschema as rs  # noqa: E402

GEN_DIR = "zerur/regcalc/generated"

FORM_TYPE = {"u": "uint32_t", "d": "int32_t", "f": "float", "li": "int64_t", "lu": "uint64_t"}
FORM_STORE = {"u": "u32", "d": "i32", "f": "f32", "li": "i64", "lu": "u64"}

# (kind, form) -> helper, for scalars and for arrays.
SCALAR_HELPER = {
    ("max", "u"): "MaxU", ("max", "d"): "MaxD", ("min", "d"): "MinD",
    ("range", "u"): "MinMaxU", ("range", "d"): "MinMaxD", ("range", "f"): "MinMaxF", ("range", "li"): "MinMaxLi",
    ("equal", "d"): "Equal", ("oneof", "d"): "SeveralValid", ("even", "u"): "Even", ("odd", "u"): "Odd",
}
ARRAY_HELPER = {
    ("max", "u"): "LutMaxU", ("range", "u"): "LutMinMaxU", ("range", "d"): "LutMinMaxD", ("range", "f"): "LutMinMaxF",
    ("range", "li"): "LutMinMaxLi", ("range", "lu"): "LutMinMaxLu",
}
# Kinds whose form is fixed whatever the field type.
FIXED_FORM = {"min": "d", "equal": "d", "oneof": "d", "even": "u", "odd": "u"}


def cstr(text):
    return '"%s"' % text.replace("\\", "\\\\").replace('"', '\\"')


def literal(value, store):
    """A C++ literal of `value` in the storage type `store`."""
    if store in ("f32", "f64"):
        text = repr(float(value))
        if text in ("inf", "-inf", "nan"):
            raise rs.SchemaError("non-finite constant %s" % text)
        return text + ("f" if store == "f32" else "")
    value = int(value)
    if store == "u32":
        return "%du" % value
    if store == "i32":
        return "(-2147483647 - 1)" if value == -2 ** 31 else "%d" % value
    if store == "u64":
        return "%dull" % value
    if store == "i64":
        return "(INT64_C(-9223372036854775807) - 1)" if value == -2 ** 63 else "INT64_C(%d)" % value
    return "static_cast<%s>(%d)" % (rs.SCALARS[store][0], value)


def in_range(value, store):
    if store in ("f32", "f64"):
        return True
    bits = rs.SCALARS[store][1] * 8
    if store.startswith("u"):
        return 0 <= value < 2 ** bits
    return -(2 ** (bits - 1)) <= value < 2 ** (bits - 1)


def expression(text, schema):
    """A bound: a literal, or {C++} in which $path names a field of the record and the validator's
    extra arguments are in scope."""
    return re.sub(r"\$([\w.]+)", lambda m: "rec->" + m.group(1), text[1:-1])


def bound(text, form, schema, line):
    if text.startswith("{"):
        return "static_cast<%s>(%s)" % (FORM_TYPE[form], expression(text, schema))
    value = rs.parse_number(text, line)
    store = FORM_STORE[form]
    if isinstance(value, float) and store != "f32":
        raise rs.SchemaError("line %d: float bound %s in an integer form" % (line, text))
    if not in_range(value, store):
        raise rs.SchemaError("line %d: bound %s does not fit the %%%s form" % (line, text, form))
    return literal(value, store)


def check_form(check, field):
    form = check.form or FIXED_FORM.get(check.kind) or rs.SCALARS[field.store][2]
    return form


def emit_check(out, check, path, field, schema):
    """One validator line (or a few) for one check of one field."""
    form = check_form(check, field)
    if check.index is not None:
        # One element of an array, checked as a scalar under its indexed path.
        path = "%s[%d]" % (path, check.index)
        field = rs.Field(path, field.store, None, field.line)
    param = field.param if field.param is not None else schema.prefix + path
    if check.kind == "signed":
        if field.count is not None or field.store != "u32":
            raise rs.SchemaError("line %d: signed packed check on a u32 word only" % check.line)
        # The packed-field check names the field without the record pointer.
        text = field.param if field.param is not None else path
        lsb, width, lo, hi = (bound(a, "d", schema, check.line) for a in check.args)
        out.append("    failed += ZeRurValidatePackedField(%s, rec->%s, %s, %s, %s, %s);" % (
            cstr(text), path, lsb, width, lo, hi))
        return
    args = [bound(a, form, schema, check.line) for a in check.args]
    if field.count is not None:
        helper = ARRAY_HELPER.get((check.kind, form))
        if helper is None:
            raise rs.SchemaError("line %d: no array check %s in the %%%s form" % (check.line, check.kind, form))
        if FORM_STORE[form] != field.store:
            raise rs.SchemaError("line %d: the %%%s array form needs %s entries, %s has %s" % (
                check.line, form, FORM_STORE[form], field.name, field.store))
        out.append("    failed += ZeRurRegCheck::%s(ZERUR_SITE(), %s, rec->%s, %d, %s);" % (
            helper, cstr(param), path, field.count, ", ".join(args)))
        return
    helper = SCALAR_HELPER.get((check.kind, form))
    if helper is None:
        raise rs.SchemaError("line %d: no check %s in the %%%s form" % (check.line, check.kind, form))
    value = "static_cast<%s>(rec->%s)" % (FORM_TYPE[form], path)
    if check.kind == "oneof":
        out.append("    {")
        out.append("        static constexpr int32_t kValid[] = {%s};" % ", ".join(args))
        out.append("        failed += ZeRurRegCheck::SeveralValid(ZERUR_SITE(), %s, %s, kValid, %d);" % (
            cstr(param), value, len(args)))
        out.append("    }")
        return
    out.append("    failed += ZeRurRegCheck::%s(ZERUR_SITE(), %s, %s%s);" % (
        helper, cstr(param), value, "".join(", " + a for a in args)))


def applies(item, version):
    return item.versions is None or version is None or version in item.versions


def value_array(field, name, values):
    """A local constant array of default values, each checked against the field's type."""
    for v in values:
        if not in_range(v, field.store):
            raise rs.SchemaError("line %d: default %s does not fit %s" % (field.line, v, field.store))
    return "        static constexpr %s %s[%d] = {%s};" % (
        rs.SCALARS[field.store][0], name, len(values), ", ".join(literal(v, field.store) for v in values))


def emit_default(out, path, field, default):
    store = field.store
    ctype = rs.SCALARS[store][0]
    if default is None or (default.kind in ("const", "fill") and default.value == 0):
        if field.count is None:
            out.append("    rec->%s = %s;" % (path, literal(0, store)))
        else:
            out.append("    std::memset(rec->%s, 0, sizeof(rec->%s));" % (path, path))
        return
    if default.kind == "pass":
        # Pass indices past the list leave the field as it is.
        out.append("    {")
        out.append(value_array(field, "kByPass", default.value))
        out.append("        if (passIndex < %du) rec->%s = kByPass[passIndex];" % (len(default.value), path))
        out.append("    }")
    elif default.kind == "const":
        if not in_range(default.value, store) or (isinstance(default.value, float) and store not in ("f32", "f64")):
            raise rs.SchemaError("line %d: default %s does not fit %s" % (field.line, default.value, store))
        out.append("    rec->%s = %s;" % (path, literal(default.value, store)))
    elif default.kind == "fill":
        out.append("    for (size_t i = 0; i < %d; ++i) rec->%s[i] = %s;" % (
            field.count, path, literal(default.value, store)))
    elif default.kind == "ramp":
        start, step = default.value
        out.append("    for (size_t i = 0; i < %d; ++i) rec->%s[i] = static_cast<%s>(%s + %s * static_cast<%s>(i));" % (
            field.count, path, ctype, literal(start, store), literal(step, store), ctype))
    elif default.kind == "list":
        out.append("    {")
        out.append(value_array(field, "kDefault", default.value))
        out.append("        std::memcpy(rec->%s, kDefault, sizeof(kDefault));" % path)
        out.append("    }")
    else:  # table
        table = default.value
        if table.store == store:
            out.append("    std::memcpy(rec->%s, %s, sizeof(rec->%s));" % (path, table.name, path))
        else:
            out.append("    for (size_t i = 0; i < %d; ++i) rec->%s[i] = static_cast<%s>(%s[i]);" % (
                field.count, path, ctype, table.name))


def func_name(schema, version):
    return schema.func + ("_" + version if version else "")


def takes_pass(schema):
    return any(d.kind == "pass" for _, f in rs.walk(schema.record) for d in f.defaults)


def has_registers(schema):
    return any(True for _ in rs.registers(schema.record))


def signatures(schema, version):
    name = func_name(schema, version)
    rec = schema.record.type_name
    extra = "".join(", %s %s" % a for a in schema.args)
    return ("void SetDefaultVal_%s(%s* rec%s)" % (name, rec, ", uint32_t passIndex" if takes_pass(schema) else ""),
            "uint32_t Validate_%s(const %s* rec%s)" % (name, rec, extra))


def emit_register(out, f):
    """A register word: its bits as `u32All` and its fields under `bitfields`."""
    out.append("    union {")
    out.append("        uint32_t u32All;")
    out.append("        struct {")
    at = 0
    for b in f.bits:
        if b.lsb > at:
            out.append("            uint32_t : %d;" % (b.lsb - at))
        out.append("            uint32_t %s : %d;" % (b.name, b.width))
        at = b.lsb + b.width
    if at < 32:
        out.append("            uint32_t : %d;" % (32 - at))
    out.append("        } bitfields;")
    out.append("    } %s;" % f.name)


def emit_struct(out, rec):
    out.append("struct %s {" % rec.type_name)
    for f in rec.fields:
        if f.store == "reg":
            emit_register(out, f)
            continue
        ctype = f.record.type_name if f.record is not None else rs.SCALARS[f.store][0]
        out.append("    %s %s%s;" % (ctype, f.name, "[%d]" % f.count if f.count else ""))
    out.append("};")
    out.append('static_assert(sizeof(%s) == %d, "%s layout");' % (rec.type_name, rec.size, rec.type_name))
    for f in rec.fields:
        out.append('static_assert(offsetof(%s, %s) == %d, "%s layout");' % (
            rec.type_name, f.name, f.offset, rec.type_name))
    out.append("")


def emit_header(schema):
    out = ["// Generated by zerur/regcalc/gen/regen.py from %s; do not edit." % os.path.basename(schema.path)]
    out += ["// " + c if c else "//" for c in schema.comment]
    out += ["#pragma once", "#include <cstddef>", "#include <cstdint>", ""]
    includes = schema.includes + (["zerur/regcalc/zerurcommonutils.h"] if has_registers(schema) else [])
    out += ['#include "%s"' % inc for inc in includes]
    if includes:
        out.append("")
    for t in schema.tables:
        out.append("inline constexpr %s %s[%d] = {" % (rs.SCALARS[t.store][0], t.name, t.count))
        for i in range(0, t.count, 12):
            out.append("    " + ", ".join(literal(v, t.store) for v in t.values[i:i + 12]) + ",")
        out.append("};")
        out.append("")
    out.append("#pragma pack(push, %d)" % rs.PACK)
    for rec in schema.nested:
        emit_struct(out, rec)
    out += ["// " + c for c in schema.record_comment]
    if schema.size is None:
        out.append("// Layout derived from the field order at 4-byte packing.")
    emit_struct(out, schema.record)
    out.append("#pragma pack(pop)")
    out.append("")
    if has_registers(schema):
        emit_register_tables(out, schema)
    if schema.linkage == "c":
        out.append('extern "C" {')
    for _, version in schema.units():
        setter, validator = signatures(schema, version)
        out.append(setter + ";")
        if not has_registers(schema):
            out.append(validator + ";")
    if schema.linkage == "c":
        out.append('}')
    out.append("")
    return "\n".join(out)


def ordered_checks(schema):
    fields = dict(rs.walk(schema.record))
    paths = schema.order if schema.order is not None else [p for p, f in rs.walk(schema.record) if f.checks]
    return [(p, fields[p]) for p in paths]


def emit_source(schema, version):
    setter, validator = signatures(schema, version)
    out = ["// Generated by zerur/regcalc/gen/regen.py from %s; do not edit." % os.path.basename(schema.path),
           '#include "%s/%s.h"' % (GEN_DIR, schema.stem), "",
           "#include <cstring>", "",
           '#include "zerur/regcalc/zerurcommonutils.h"', "",
           'ZERUR_LOG_UNIT("%s/%s.cpp");' % (GEN_DIR, func_name(schema, version) if version else (schema.unit or schema.func)),
           ""]
    if schema.linkage == "c":
        out.append('extern "C" {')
        out.append("")
    out.append(setter + " {")
    if has_registers(schema):
        name = schema.func
        out.append("    ZeRurApplyWordDefaults(rec, %s_kDefaultMask, %s_kDefaultBits, %s_kWords);" % (name, name, name))
        out.append("}")
        if schema.linkage == "c":
            out.append("")
            out.append('}  // extern "C"')
        out.append("")
        return "\n".join(out)
    for path, f in rs.walk(schema.record):
        defaults = [d for d in f.defaults if applies(d, version)]
        if version is not None and not defaults:
            continue  # this version leaves the field as it is
        emit_default(out, path, f, defaults[0] if defaults else None)
    out.append("}")
    out.append("")
    out.append(validator + " {")
    for _, name in schema.args:
        out.append("    (void)%s;" % name)
    out.append("    uint32_t failed = 0u;")
    for path, f in ordered_checks(schema):
        for check in f.checks:
            if applies(check, version):
                emit_check(out, check, path, f, schema)
    out.append("    return failed;")
    out.append("}")
    if schema.linkage == "c":
        out.append("")
        out.append('}  // extern "C"')
    out.append("")
    return "\n".join(out)


def register_checks(schema):
    """(set, path, bitfield, byte offset) of every checked bitfield: the sets in the order they
    first appear in the record, the checks of one set in the order of their lines."""
    sets, checks = [], []
    for path, reg, offset in rs.registers(schema.record):
        for b in reg.bits:
            if b.check is None:
                continue
            name = b.set or path.split(".")[0]
            if name not in sets:
                sets.append(name)
            checks.append((name, path, b, offset))
    checks.sort(key=lambda c: (sets.index(c[0]), c[2].check_line))
    return sets, checks


def emit_register_tables(out, schema):
    """The default image as per-word masks and bits, and the checks of the bitfields as a table
    in check order with one span per check set."""
    name = schema.func
    if any(f.store != "reg" for _, f in rs.walk(schema.record)):
        raise rs.SchemaError("record %s mixes register words and plain fields" % schema.record.type_name)
    words = schema.record.size // 4
    mask, bits = [0] * words, [0] * words
    for _, reg, offset in rs.registers(schema.record):
        for b in reg.bits:
            if b.default is not None:
                mask[offset // 4] |= ((1 << b.width) - 1) << b.lsb
                bits[offset // 4] |= b.default << b.lsb
    out.append("inline constexpr size_t %s_kWords = %d;" % (name, words))
    for label, values in (("kDefaultMask", mask), ("kDefaultBits", bits)):
        out.append("inline constexpr uint32_t %s_%s[%d] = {" % (name, label, words))
        for i in range(0, words, 8):
            out.append("    " + ", ".join("0x%08Xu" % v for v in values[i:i + 8]) + ",")
        out.append("};")
    sets, checks = register_checks(schema)
    if not checks:
        out.append("")
        return
    valid = []  # value lists of the oneof checks, shared where equal
    for _, _, b, _ in checks:
        if b.check.kind == "oneof":
            values = b.check.args.values if isinstance(b.check.args, rs.Table) else b.check.args
            if values not in valid:
                valid.append(values)
    for i, values in enumerate(valid):
        out.append("inline constexpr int32_t %s_kValid%d[%d] = {%s};" % (
            name, i, len(values), ", ".join(str(v) for v in values)))
    out.append("inline constexpr ZeRurFieldCheck %s_kChecks[%d] = {" % (name, len(checks)))
    for _, path, b, offset in checks:
        kind, args = b.check.kind, b.check.args
        lo, hi, vals = 0, 0, "nullptr, 0u"
        if kind == "max":
            hi = args[0]
        elif kind in ("range", "signed"):
            lo, hi = args
        else:
            values = args.values if isinstance(args, rs.Table) else args
            vals = "%s_kValid%d, %du" % (name, valid.index(values), len(values))
        text = "%s.bitfields.%s" % (path, b.name)
        if kind != "signed":  # the signed check names the field without the record pointer
            text = schema.prefix + text
        for v in (lo, hi):
            if not -(2 ** 31) <= v < 2 ** 32:
                raise rs.SchemaError("line %d: bound %d outside 32 bits" % (b.line, v))
        out.append("    {%du, %du, %du, ZeRurFieldCheckKind::%s, %d, INT64_C(%d), INT64_C(%d), %s, %s}," % (
            offset // 4, b.lsb, b.width, {"max": "Max", "range": "MinMax", "oneof": "OneOf",
                                          "signed": "Signed"}[kind],
            b.check_line, lo, hi, vals, cstr(text)))
    out.append("};")
    out.append("// The checks of each set: a span of %s_kChecks." % name)
    out.append("struct %s_CheckSets {" % name)
    for s in sets:
        idx = [i for i, c in enumerate(checks) if c[0] == s]
        out.append("    static constexpr ZeRurFieldCheckSpan %s = {%s_kChecks + %d, %d};" % (
            s, name, idx[0], len(idx)))
    out.append("};")
    out.append("")


def outputs(schema, root):
    base = os.path.join(root, GEN_DIR)
    files = [os.path.join(base, schema.stem + ".h")]
    files += [os.path.join(base, unit + ".cpp") for unit, _ in schema.units()]
    return files


def main(argv):
    parser = argparse.ArgumentParser()
    parser.add_argument("mode", choices=("generate", "outputs"))
    parser.add_argument("--schema", required=True)
    parser.add_argument("--out", required=True)
    parser.add_argument("--depfile")
    parser.add_argument("--stamp")
    args = parser.parse_args(argv)
    try:
        schema = rs.parse(args.schema)
        files = outputs(schema, args.out)
        if args.mode == "outputs":
            print(";".join(files))
            return 0
        write_if_changed(files[0], emit_header(schema))
        for path, (_, version) in zip(files[1:], schema.units()):
            write_if_changed(path, emit_source(schema, version))
        if args.depfile:
            here = os.path.dirname(os.path.abspath(__file__))
            deps = [os.path.join(here, "regen.py"), os.path.join(here, "regschema.py")]
            deps += [os.path.abspath(d) for d in schema.deps]
            write_if_changed(args.depfile, "%s: %s\n" % (args.stamp or files[0], " \\\n  ".join(
                d.replace(" ", "\\ ") for d in deps)))
        if args.stamp:
            os.makedirs(os.path.dirname(args.stamp), exist_ok=True)
            with open(args.stamp, "w", encoding="utf-8") as handle:
                handle.write("")
    except rs.SchemaError as err:
        print("%s: schema error: %s" % (args.schema, err), file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
