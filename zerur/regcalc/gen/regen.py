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


def emit_bits_check(out, check, path, bits, schema):
    """A check of one bit field of a register: read from the register's bitfields; a signed field
    goes through the shared signed packed-field check, named without the record pointer."""
    reg, name = path.rsplit(".", 1)
    text = "%s.bitfields.%s" % (reg, name)
    if bits.signed:
        lo, hi = (bound(a, "d", schema, check.line) for a in check.args)
        out.append("    failed += ZeRurValidatePackedField(%s, rec->%s.u32All, %d, %d, %s, %s);" % (
            cstr(bits.param if bits.param is not None else text), reg, bits.lsb, bits.width, lo, hi))
        return
    form = check_form(check, bits)
    emit_scalar_check(out, check, form, bits.param if bits.param is not None else schema.prefix + text,
                      "rec->%s.bitfields.%s" % (reg, name), schema)


def emit_check(out, check, path, field, schema):
    """One validator line (or a few) for one check of one field."""
    if isinstance(field, rs.Bits):
        emit_bits_check(out, check, path, field, schema)
        return
    form = check_form(check, field)
    param = field.param if field.param is not None else schema.prefix + path
    if check.index is not None:
        # One element of an array checked on its own, named with its index.
        emit_scalar_check(out, check, form, "%s[%d]" % (param, check.index), "rec->%s[%d]" % (path, check.index),
                          schema)
        return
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
    emit_scalar_check(out, check, form, param, "rec->" + path, schema)


def emit_scalar_check(out, check, form, param, lvalue, schema):
    args = [bound(a, form, schema, check.line) for a in check.args]
    helper = SCALAR_HELPER.get((check.kind, form))
    if helper is None:
        raise rs.SchemaError("line %d: no check %s in the %%%s form" % (check.line, check.kind, form))
    value = "static_cast<%s>(%s)" % (FORM_TYPE[form], lvalue)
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


def register_default(field, bits_defaults, index):
    """(mask, value) that the register's default writes into register `index` of an array (0 for
    a single register): every bit field with a default."""
    mask = value = 0
    for b, d in bits_defaults:
        if d.kind == "const":
            v = d.value
        elif d.kind == "list":
            v = d.value[index]
        else:  # ramp
            v = d.value[0] + d.value[1] * index
        lo, hi = (-(1 << (b.width - 1)), (1 << (b.width - 1)) - 1) if b.signed else (0, (1 << b.width) - 1)
        if not isinstance(v, int) or not lo <= v <= hi:
            raise rs.SchemaError("line %d: default %s does not fit %s" % (b.line, v, b.name))
        field_mask = ((1 << b.width) - 1) << b.lsb
        mask |= field_mask
        value |= (v << b.lsb) & field_mask
    return mask, value


def emit_register_default(out, path, field, version):
    """Read-modify-write of each register word: the bits of fields with a default, the reserved bits
    kept."""
    bits_defaults = []
    for b in field.bits:
        ds = [d for d in b.defaults if applies(d, version)]
        if ds:
            bits_defaults.append((b, ds[0]))
        elif version is None:
            bits_defaults.append((b, rs.Default("const", 0, None)))
    if not bits_defaults:
        return
    count = field.count or 1
    words = [register_default(field, bits_defaults, i) for i in range(count)]
    mask = words[0][0]

    def assign(target, value_text):
        if mask == 0xFFFFFFFF:
            return "%s.u32All = %s;" % (target, value_text)
        return "%s.u32All = (%s.u32All & 0x%08Xu) | %s;" % (target, target, ~mask & 0xFFFFFFFF, value_text)

    if field.count is None:
        out.append("    " + assign("rec->" + path, "0x%08Xu" % words[0][1]))
    elif all(w[1] == words[0][1] for w in words):
        out.append("    for (size_t i = 0; i < %d; ++i) %s" % (count, assign("rec->%s[i]" % path, "0x%08Xu" % words[0][1])))
    else:
        out.append("    {")
        out.append("        static constexpr uint32_t kDefault[%d] = {%s};" % (
            count, ", ".join("0x%08Xu" % w[1] for w in words)))
        out.append("        for (size_t i = 0; i < %d; ++i) %s" % (count, assign("rec->%s[i]" % path, "kDefault[i]")))
        out.append("    }")


def emit_default(out, path, field, default):
    store = field.store
    ctype = rs.SCALARS[store][0]
    if default is not None and default.kind == "pick":
        arg, values = default.value
        for v in values:
            if not in_range(v, store):
                raise rs.SchemaError("line %d: default %s does not fit %s" % (field.line, v, store))
        out.append("    if (%s < %du) {" % (arg, len(values)))
        out.append("        static constexpr %s kPick[%d] = {%s};" % (
            ctype, len(values), ", ".join(literal(v, store) for v in values)))
        out.append("        rec->%s = kPick[%s];" % (path, arg))
        out.append("    }")
        return
    if default is None or (default.kind in ("const", "fill") and default.value == 0):
        if field.count is None:
            out.append("    rec->%s = %s;" % (path, literal(0, store)))
        else:
            out.append("    std::memset(rec->%s, 0, sizeof(rec->%s));" % (path, path))
        return
    if default.kind == "const":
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
        for v in default.value:
            if not in_range(v, store):
                raise rs.SchemaError("line %d: default %s does not fit %s" % (field.line, v, store))
        out.append("    {")
        out.append("        static constexpr %s kDefault[%d] = {%s};" % (
            ctype, field.count, ", ".join(literal(v, store) for v in default.value)))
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


def signatures(schema, version):
    """(setter, validator or None) declarations."""
    name = func_name(schema, version)
    rec = schema.record.type_name
    extra = "".join(", %s %s" % a for a in schema.args)
    setextra = "".join(", %s %s" % a for a in schema.setargs)
    setter = schema.setter or "SetDefaultVal_" + name
    validator = schema.validator or "Validate_" + name
    return ("void %s(%s* rec%s)" % (setter, rec, setextra),
            None if validator in ("none", "table") else "uint32_t %s(const %s* rec%s)" % (validator, rec, extra))


def emit_register(out, f):
    """A register word: its bit fields in `bitfields` (reserved bits as unnamed fields), the
    whole word in `u32All`."""
    out.append("    union {")
    out.append("        struct {")
    end = 0
    for b in f.bits:
        if b.lsb > end:
            out.append("            uint32_t : %d;" % (b.lsb - end))
        out.append("            %s %s : %d;" % ("int32_t" if b.signed else "uint32_t", b.name, b.width))
        end = b.lsb + b.width
    if end < 32:
        out.append("            uint32_t : %d;" % (32 - end))
    out.append("        } bitfields;")
    out.append("        uint32_t u32All;")
    out.append("    } %s%s;" % (f.name, "[%d]" % f.count if f.count else ""))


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
    includes = schema.includes + (["zerur/regcalc/zerurcommonutils.h"] if schema.validator == "table" else [])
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
    if schema.validator == "table":
        emit_check_table(out, schema)
    if schema.linkage == "c":
        out.append('extern "C" {')
    for _, version in schema.units():
        setter, validator = signatures(schema, version)
        out.append(setter + ";")
        if validator:
            out.append(validator + ";")
    if schema.linkage == "c":
        out.append('}')
    out.append("")
    return "\n".join(out)


def ordered_checks(schema):
    items = dict(rs.checkable(schema.record))
    paths = schema.order if schema.order is not None else [p for p, f in rs.checkable(schema.record) if f.checks]
    return [(p, items[p]) for p in paths]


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
    for _, name in schema.setargs:
        out.append("    (void)%s;" % name)
    for path, f in rs.walk(schema.record):
        if f.store == "reg":
            emit_register_default(out, path, f, version)
            continue
        defaults = [d for d in f.defaults if applies(d, version)]
        if version is not None and not defaults:
            continue  # this version leaves the field as it is
        emit_default(out, path, f, defaults[0] if defaults else None)
    out.append("}")
    if validator:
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


def emit_check_table(out, schema):
    """validator=table: the checks of the register bit fields as a table, `NAME_kChecks`, with a
    span per check set (`NAME_CheckSets::SET`); the sets in the order they first appear, the checks
    of a set in the order of the lines their messages report. Hand-written validators run the
    spans, gating them as the hardware's bypass bits say."""
    name = schema.func
    sets, checks = [], []
    for path, reg, offset in rs.registers(schema.record):
        if reg.count is not None and any(b.checks for b in reg.bits):
            raise rs.SchemaError("line %d: a check table holds single registers" % reg.line)
        for b in reg.bits:
            if not b.checks:
                continue
            if len(b.checks) != 1 or b.check_line is None:
                raise rs.SchemaError("line %d: a table check is one check with its line" % b.line)
            group = b.check_set or path.split(".")[0]
            if group not in sets:
                sets.append(group)
            checks.append((group, path, b, offset))
    checks.sort(key=lambda c: (sets.index(c[0]), c[2].check_line))
    valid = []  # value lists of the oneof checks, shared where equal
    rows = []
    for _, path, b, offset in checks:
        c = b.checks[0]
        args = [rs.parse_number(a, c.line) for a in c.args]
        lo, hi, values = 0, 0, "nullptr, 0u"
        if c.kind == "max":
            kind, hi = "Max", args[0]
        elif c.kind == "range":
            kind, (lo, hi) = ("Signed" if b.signed else "MinMax"), args
        elif c.kind == "oneof":
            if args not in valid:
                valid.append(args)
            kind, values = "OneOf", "%s_kValid%d, %du" % (name, valid.index(args), len(args))
        else:
            raise rs.SchemaError("line %d: no table form of check %s" % (c.line, c.kind))
        text = "%s.bitfields.%s" % (path, b.name)
        if not b.signed:  # the signed check names the field without the record pointer
            text = schema.prefix + text
        rows.append("    {%du, %du, %du, ZeRurFieldCheckKind::%s, %d, INT64_C(%d), INT64_C(%d), %s, %s}," % (
            offset // 4, b.lsb, b.width, kind, b.check_line, lo, hi, values, cstr(text)))
    for i, values in enumerate(valid):
        out.append("inline constexpr int32_t %s_kValid%d[%d] = {%s};" % (
            name, i, len(values), ", ".join(str(v) for v in values)))
    out.append("inline constexpr ZeRurFieldCheck %s_kChecks[%d] = {" % (name, len(rows)))
    out += rows
    out.append("};")
    out.append("struct %s_CheckSets {" % name)
    for group in sets:
        idx = [i for i, c in enumerate(checks) if c[0] == group]
        out.append("    static constexpr ZeRurFieldCheckSpan %s = {%s_kChecks + %d, %d};" % (
            group, name, idx[0], len(idx)))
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
