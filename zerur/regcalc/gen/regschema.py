"""Reader of the register-record schema language (see zerur/regcalc/README.md).

Standard library only. One schema file describes one record: its fields in memory order, nested
records, per-field checks and defaults, optional hardware versions and a check order. The parser
returns a Schema object; regen.py emits the C++ from it.
"""

import os
import re

# storage: (C type, size, default message form)
SCALARS = {
    "u8": ("uint8_t", 1, "u"),
    "i8": ("int8_t", 1, "d"),
    "u16": ("uint16_t", 2, "u"),
    "i16": ("int16_t", 2, "d"),
    "u32": ("uint32_t", 4, "u"),
    "i32": ("int32_t", 4, "d"),
    "u64": ("uint64_t", 8, "lu"),
    "i64": ("int64_t", 8, "li"),
    "f32": ("float", 4, "f"),
    "f64": ("double", 8, "f"),
}

PACK = 4  # the code base's record packing

# Check kinds: name -> number of arguments (None: one or more).
CHECK_ARGS = {"max": 1, "min": 1, "range": 2, "even": 0, "odd": 0, "equal": 1, "oneof": None, "signed": 4}


class SchemaError(Exception):
    pass


class Check:
    def __init__(self, kind, args, form, versions, line):
        self.index = None         # an array's element checked alone (check[i]=...)
        self.kind = kind          # one of CHECK_ARGS
        self.args = args          # bound texts: literals or {expressions}
        self.form = form          # message form: u d f li lu (None: from the field type)
        self.versions = versions  # set of version names, None for all
        self.line = line


class Default:
    def __init__(self, kind, value, versions):
        self.kind = kind          # const fill list ramp table
        self.value = value
        self.versions = versions


class Field:
    def __init__(self, name, store, count, line):
        self.name = name
        self.store = store        # scalar key, "reg" for a register word, None for a nested record
        self.count = count        # array length, None for a scalar
        self.record = None        # nested Record
        self.bits = []            # the Bits of a register word, lowest first
        self.checks = []
        self.defaults = []
        self.param = None         # message text overriding prefix + path
        self.line = line
        self.offset = 0


class Bits:
    """One field of a 32-bit register word: bits lsb..lsb+width-1, signed or not."""

    def __init__(self, name, lsb, width, signed, line):
        self.name = name
        self.lsb = lsb
        self.width = width
        self.signed = signed
        self.store = "i32" if signed else "u32"  # how checks read it
        self.count = None
        self.checks = []
        self.defaults = []
        self.param = None
        self.line = line
        self.check_line = None    # with validator=table: the line the check's message reports
        self.check_set = None     # with validator=table: its check set (default: the top group)


class Record:
    def __init__(self, type_name, line):
        self.type_name = type_name
        self.fields = []
        self.size = 0
        self.align = 1
        self.line = line


class Table:
    def __init__(self, name, store, count, values):
        self.name = name
        self.store = store
        self.count = count
        self.values = values


class Schema:
    def __init__(self, path):
        self.path = path
        self.stem = os.path.splitext(os.path.basename(path))[0]
        self.deps = [path]
        self.includes = []
        self.tables = []
        self.nested = []          # nested record types, innermost first
        self.record = None        # the top record
        self.func = None          # name behind SetDefaultVal_ / Validate_
        self.prefix = ""
        self.unit = None
        self.size = None
        self.linkage = "c++"
        self.args = []            # extra validator arguments as (type, name)
        self.setargs = []         # extra default-setter arguments as (type, name)
        self.setter = None        # default-setter name when not SetDefaultVal_<func>
        self.validator = None     # validator name when not Validate_<func>; "none": no validator
        self.versions = []        # ordered version names
        self.order = None         # check order as field paths
        self.comment = []         # leading comment lines of the schema
        self.record_comment = []  # comment lines just before the record

    def units(self):
        """(unit stem, version or None) of every generated source."""
        if self.versions:
            return [("%s_%s" % (self.func, v), v) for v in self.versions]
        return [(self.unit or self.func, None)]


def split_tokens(text, line):
    """Whitespace-separated tokens; brackets, braces, parentheses and quotes keep their content."""
    tokens, cur, depth, quote = [], "", 0, False
    for ch in text:
        if quote:
            cur += ch
            if ch == '"':
                quote = False
            continue
        if ch == '"':
            quote = True
            cur += ch
        elif ch in "([{":
            depth += 1
            cur += ch
        elif ch in ")]}":
            depth -= 1
            cur += ch
        elif ch.isspace() and depth == 0:
            if cur:
                tokens.append(cur)
            cur = ""
        else:
            cur += ch
    if quote or depth != 0:
        raise SchemaError("line %d: unbalanced brackets or quotes" % line)
    if cur:
        tokens.append(cur)
    return tokens


def split_args(text):
    """Comma-separated arguments at the top level of a bracketed text."""
    out, cur, depth = [], "", 0
    for ch in text:
        if ch in "([{":
            depth += 1
        elif ch in ")]}":
            depth -= 1
        if ch == "," and depth == 0:
            out.append(cur.strip())
            cur = ""
        else:
            cur += ch
    if cur.strip():
        out.append(cur.strip())
    return out


NUMBER = re.compile(r"^[+-]?(0x[0-9a-fA-F]+|\d+(\.\d*)?([eE][+-]?\d+)?|\.\d+([eE][+-]?\d+)?)$")


def is_bound(text):
    return bool(NUMBER.match(text)) or (text.startswith("{") and text.endswith("}"))


def parse_number(text, line):
    if not NUMBER.match(text):
        raise SchemaError("line %d: not a number: %s" % (line, text))
    if re.match(r"^[+-]?0x", text):
        return int(text, 16)
    if re.search(r"[.eE]", text):
        return float(text)
    return int(text)


def parse_versions(text, schema, line):
    """A version set: comma-separated names, `vNN+` for that version and every later one."""
    out = set()
    for item in text.split(","):
        later = item.endswith("+")
        name = item[:-1] if later else item
        if name not in schema.versions:
            raise SchemaError("line %d: unknown version %s" % (line, name))
        pos = schema.versions.index(name)
        out.update(schema.versions[pos:] if later else [name])
    return out


def parse_check(text, versions, line):
    form = None
    m = re.match(r"^(\w+)(\((.*)\))?(:(u|d|f|li|lu))?$", text)
    if not m or m.group(1) not in CHECK_ARGS:
        raise SchemaError("line %d: unknown check %s" % (line, text))
    kind = m.group(1)
    args = split_args(m.group(3)) if m.group(3) is not None else []
    want = CHECK_ARGS[kind]
    if (want is None and not args) or (want is not None and len(args) != want):
        raise SchemaError("line %d: check %s takes %s argument(s)" % (line, kind, want or "one or more"))
    for a in args:
        if not is_bound(a):
            raise SchemaError("line %d: bad bound %s" % (line, a))
    form = m.group(5)
    return Check(kind, args, form, versions, line)


def parse_default(text, field, versions, schema, line):
    if text.startswith("[") and text.endswith("]"):
        values = [parse_number(v, line) for v in split_args(text[1:-1])]
        if field.count is None or len(values) != field.count:
            raise SchemaError("line %d: list of %d values for %s" % (line, len(values), field.name))
        return Default("list", values, versions)
    m = re.match(r"^pick\((\w+),\[(.*)\]\)$", text)
    if m:
        # One value per value of a setter argument; other argument values leave the field.
        if field.count is not None:
            raise SchemaError("line %d: pick default on an array" % line)
        if m.group(1) not in [n for _, n in schema.setargs]:
            raise SchemaError("line %d: pick needs a setter argument, not %s" % (line, m.group(1)))
        return Default("pick", (m.group(1), [parse_number(v, line) for v in split_args(m.group(2))]), versions)
    m = re.match(r"^(fill|ramp|table|import)\((.*)\)$", "ramp(0,1)" if text == "ramp" else text)
    if m:
        kind, inner = m.group(1), m.group(2)
        if field.count is None:
            raise SchemaError("line %d: %s default on a scalar" % (line, kind))
        if kind == "fill":
            return Default("fill", parse_number(inner, line), versions)
        if kind == "ramp":
            args = [parse_number(a, line) for a in split_args(inner)]
            if len(args) != 2:
                raise SchemaError("line %d: ramp(start,step)" % line)
            return Default("ramp", args, versions)
        if kind == "import":
            table = read_table_file(schema, inner, "%s_%s_default" % (schema.stem, field.name), field.store,
                                    field.count, line)
            schema.tables.append(table)
            return Default("table", table, versions)
        for t in schema.tables:
            if t.name == inner:
                if t.count != field.count:
                    raise SchemaError("line %d: table %s has %d entries, %s has %d" % (
                        line, inner, t.count, field.name, field.count))
                return Default("table", t, versions)
        raise SchemaError("line %d: unknown table %s" % (line, inner))
    value = parse_number(text, line)
    return Default("const" if field.count is None else "fill", value, versions)


def read_numbers(text, line):
    out = []
    for raw in text.splitlines():
        raw = raw.split("#", 1)[0]
        for tok in re.split(r"[\s,]+", raw.strip()):
            if tok:
                out.append(parse_number(tok, line))
    return out


def read_table_file(schema, rel, name, store, count, line):
    path = os.path.join(os.path.dirname(schema.path), rel)
    try:
        with open(path, encoding="utf-8") as handle:
            values = read_numbers(handle.read(), line)
    except OSError as err:
        raise SchemaError("line %d: cannot read %s: %s" % (line, rel, err))
    schema.deps.append(path)
    if len(values) != count:
        raise SchemaError("line %d: %s holds %d values, %d wanted" % (line, rel, len(values), count))
    return Table(name, store, count, values)


def parse_decl(tokens, line):
    """`<store> <name>[N]` -> (store, name, count)."""
    if len(tokens) < 2:
        raise SchemaError("line %d: declaration needs a type and a name" % line)
    m = re.match(r"^(\w+)(\[(\d+)\])?$", tokens[1])
    if not m:
        raise SchemaError("line %d: bad name %s" % (line, tokens[1]))
    return tokens[0], m.group(1), int(m.group(3)) if m.group(3) else None


def parse_field(tokens, schema, line):
    store, name, count = parse_decl(tokens, line)
    if store not in SCALARS:
        raise SchemaError("line %d: unknown type %s" % (line, store))
    f = Field(name, store, count, line)
    parse_attrs(f, tokens[2:], schema, line)
    return f


def parse_bits(tokens, schema, line, reg):
    """`bits L-H NAME attrs` or `sbits L-H NAME attrs` (one bit: `bits L NAME`)."""
    if len(tokens) < 3:
        raise SchemaError("line %d: %s <lsb>[-<msb>] <name>" % (line, tokens[0]))
    m = re.match(r"^(\d+)(-(\d+))?$", tokens[1])
    if not m or not re.match(r"^\w+$", tokens[2]):
        raise SchemaError("line %d: bad bit range or name" % line)
    lsb = int(m.group(1))
    msb = int(m.group(3)) if m.group(3) else lsb
    if msb < lsb or msb > 31:
        raise SchemaError("line %d: bit range %s outside 0-31" % (line, tokens[1]))
    b = Bits(tokens[2], lsb, msb - lsb + 1, tokens[0] == "sbits", line)
    b.count = reg.count  # a default per register of an array
    attrs = []
    for tok in tokens[3:]:
        m = re.match(r"^(line|set)=(\w+)$", tok)
        if m is None:
            attrs.append(tok)
        elif m.group(1) == "line":
            b.check_line = int(m.group(2))
        else:
            b.check_set = m.group(2)
    parse_attrs(b, attrs, schema, line)
    b.count = None
    for d in b.defaults:
        if d.kind == "fill":
            d.kind = "const"
    for c in b.checks:
        if c.index is not None or c.kind == "signed":
            raise SchemaError("line %d: bits take scalar checks" % line)
        if b.signed and c.kind != "range":
            raise SchemaError("line %d: a signed bit field takes range checks only" % line)
    for d in b.defaults:
        if d.kind not in ("const", "list", "ramp"):
            raise SchemaError("line %d: bits take a constant, list or ramp default" % line)
    return b


def parse_attrs(f, tokens, schema, line):
    name = f.name
    for tok in tokens:
        m = re.match(r"^(check|default|param)(\[(\d+)\])?(@([\w,+]+))?=(.+)$", tok)
        if not m or (m.group(2) and m.group(1) != "check"):
            raise SchemaError("line %d: bad attribute %s" % (line, tok))
        key, index, vers, value = m.group(1), m.group(3), m.group(5), m.group(6)
        versions = parse_versions(vers, schema, line) if vers else None
        if key == "check":
            check = parse_check(value, versions, line)
            if index is not None:
                if f.count is None or int(index) >= f.count:
                    raise SchemaError("line %d: element check %s[%s] outside the array" % (line, name, index))
                check.index = int(index)
            f.checks.append(check)
        elif key == "default":
            f.defaults.append(parse_default(value, f, versions, schema, line))
        else:
            if not (value.startswith('"') and value.endswith('"')):
                raise SchemaError("line %d: param needs a quoted text" % line)
            f.param = value[1:-1]
    for v in schema.versions or [None]:
        if len([d for d in f.defaults if d.versions is None or v in d.versions]) > 1:
            raise SchemaError("line %d: two defaults of %s for version %s" % (line, name, v))


def parse_record_attrs(schema, tokens, line):
    for tok in tokens:
        m = re.match(r'^(\w+)=(.+)$', tok)
        if not m:
            raise SchemaError("line %d: bad record attribute %s" % (line, tok))
        key, value = m.group(1), m.group(2)
        if value.startswith('"') and value.endswith('"'):
            value = value[1:-1]
        if key == "name":
            schema.func = value
        elif key == "prefix":
            schema.prefix = value
        elif key == "unit":
            schema.unit = value
        elif key == "size":
            schema.size = int(value)
        elif key == "linkage":
            if value not in ("c", "c++"):
                raise SchemaError("line %d: linkage is c or c++" % line)
            schema.linkage = value
        elif key in ("args", "setargs"):
            for arg in split_args(value):
                parts = arg.rsplit(" ", 1)
                if len(parts) != 2:
                    raise SchemaError("line %d: argument needs a type and a name: %s" % (line, arg))
                getattr(schema, key).append((parts[0].strip(), parts[1].strip()))
        elif key == "setter":
            schema.setter = value
        elif key == "validator":
            schema.validator = value
        else:
            raise SchemaError("line %d: unknown record attribute %s" % (line, key))


def layout(rec):
    offset, align = 0, 1
    for f in rec.fields:
        if f.record is not None:
            size, a = f.record.size, f.record.align
        elif f.store == "reg":
            size, a = 4, 4
        else:
            size, a = SCALARS[f.store][1], min(SCALARS[f.store][1], PACK)
        count = f.count or 1
        offset = (offset + a - 1) // a * a
        f.offset = offset
        offset += size * count
        align = max(align, a)
    rec.align = align
    rec.size = (offset + align - 1) // align * align


def expand(path, schema, flags=(), subs=None, depth=0):
    """The lines of a schema file with every `use` statement replaced by the fragment it names.

    `use "file" [flag ...] [KEY=value ...]` splices the fragment's lines (relative to the file
    that uses it): a fragment line `?flag text` is kept when the use sets the flag, `?!flag text`
    when it does not (`?a|b` when any is set), and {{KEY}} is replaced by the value. Fragments may
    use fragments."""
    if depth > 8:
        raise SchemaError("%s: fragments nested too deep" % path)
    try:
        with open(path, encoding="utf-8") as handle:
            raw_lines = handle.read().splitlines()
    except OSError as err:
        raise SchemaError("cannot read %s: %s" % (path, err))
    if depth:
        schema.deps.append(path)
    out = []
    for number, raw in enumerate(raw_lines, 1):
        m = re.match(r"^(\s*)\?(!?)([\w|]+)\s(.*)$", raw)
        if m:
            wanted = any(f in flags for f in m.group(3).split("|"))
            if wanted == bool(m.group(2)):
                continue
            raw = m.group(1) + m.group(4)
        for key, value in (subs or {}).items():
            raw = raw.replace("{{%s}}" % key, value)
        if "{{" in raw:
            raise SchemaError("%s line %d: unset fragment parameter" % (path, number))
        text = raw.split("#", 1)[0].strip()
        if text.startswith("use "):
            tokens = split_tokens(text, number)
            if len(tokens) < 2 or not tokens[1].startswith('"'):
                raise SchemaError("%s line %d: use \"file\" [flag ...] [KEY=value ...]" % (path, number))
            inner_flags, inner_subs = [], {}
            for tok in tokens[2:]:
                if "=" in tok:
                    key, value = tok.split("=", 1)
                    inner_subs[key] = value
                else:
                    inner_flags.append(tok)
            frag = os.path.join(os.path.dirname(path), tokens[1].strip('"'))
            out += expand(frag, schema, inner_flags, inner_subs, depth + 1)
            continue
        out.append((number, raw))
    return out


def parse(path):
    schema = Schema(path)
    lines = expand(path, schema)
    stack = []          # open records and register words
    pending = None      # table being continued over lines
    leading = True
    comment = []        # comment lines since the last statement
    for number, raw in lines:
        if leading and raw.startswith("#"):
            schema.comment.append(raw[1:].strip())
            continue
        leading = False
        if raw.strip().startswith("#"):
            comment.append(raw.strip()[1:].strip())
            continue
        if not raw.strip():
            comment = []
        text = raw.split("#", 1)[0].strip() if '"' not in raw else strip_comment(raw)
        if not text:
            continue
        if pending is not None:
            pending[1].append(text)
            if not text.endswith(","):
                finish_table(schema, pending, number)
                pending = None
            continue
        opens = text.endswith("{") and text != "{"
        if text == "}":
            tokens = ["}"]
        else:
            tokens = split_tokens(text[:-1] if opens else text, number) + (["{"] if opens else [])
        head = tokens[0]
        if head == "}":
            if not stack:
                raise SchemaError("line %d: unmatched }" % number)
            rec = stack.pop()
            if isinstance(rec, Field):
                close_register(rec)
                continue
            layout(rec)
            if stack:
                schema.nested.append(rec)
            continue
        if stack and isinstance(stack[-1], Field):
            if head not in ("bits", "sbits"):
                raise SchemaError("line %d: a register holds bits and sbits only" % number)
            stack[-1].bits.append(parse_bits(tokens, schema, number, stack[-1]))
            continue
        if not stack:
            if head == "include":
                schema.includes.append(tokens[1].strip('"'))
            elif head == "table":
                pending = start_table(schema, tokens, text, number)
                if pending is not None and not text.endswith(","):
                    finish_table(schema, pending, number)
                    pending = None
            elif head == "versions":
                schema.versions = tokens[1:]
            elif head == "record":
                if schema.record is not None or tokens[-1] != "{":
                    raise SchemaError("line %d: one record per schema, opened with {" % number)
                schema.record = Record(tokens[1], number)
                schema.record_comment = comment
                parse_record_attrs(schema, tokens[2:-1], number)
                if not schema.func:
                    raise SchemaError("line %d: record needs name=" % number)
                stack.append(schema.record)
            else:
                raise SchemaError("line %d: unknown statement %s" % (number, head))
            continue
        rec = stack[-1]
        if head == "order":
            if rec is not schema.record:
                raise SchemaError("line %d: order belongs to the record" % number)
            schema.order = (schema.order or []) + tokens[1:]
        elif head == "struct":
            if len(tokens) != 4 or tokens[3] != "{":
                raise SchemaError("line %d: struct <name> <Type> {" % number)
            f = Field(tokens[1], None, None, number)
            f.record = Record(tokens[2], number)
            rec.fields.append(f)
            stack.append(f.record)
        elif head == "reg":
            # A 32-bit register word (or an array of them) made of bit fields.
            if len(tokens) != 3 or tokens[2] != "{":
                raise SchemaError("line %d: reg <name>[N] {" % number)
            _, name, count = parse_decl(["reg", tokens[1]], number)
            f = Field(name, "reg", count, number)
            rec.fields.append(f)
            stack.append(f)
        else:
            rec.fields.append(parse_field(tokens, schema, number))
    if stack or pending is not None:
        raise SchemaError("unclosed block at end of %s" % path)
    if schema.record is None:
        raise SchemaError("%s declares no record" % path)
    if schema.size is not None and schema.size != schema.record.size:
        raise SchemaError("record %s: stated size %d, laid out %d" % (
            schema.record.type_name, schema.size, schema.record.size))
    check_order(schema)
    return schema


def close_register(f):
    """Bits in ascending, non-overlapping order; checks only on single registers."""
    if not f.bits:
        raise SchemaError("line %d: register %s has no bits" % (f.line, f.name))
    end = 0
    for b in f.bits:
        if b.lsb < end:
            raise SchemaError("line %d: bits %s overlap or are out of order" % (b.line, b.name))
        end = b.lsb + b.width
        if b.checks and f.count is not None:
            raise SchemaError("line %d: checks on a register array" % b.line)
        for d in b.defaults:
            if d.kind in ("list", "ramp") and f.count is None:
                raise SchemaError("line %d: a list or ramp default needs a register array" % b.line)
            if d.kind == "list" and len(d.value) != f.count:
                raise SchemaError("line %d: list of %d values for %d registers" % (b.line, len(d.value), f.count))


def strip_comment(raw):
    out, quote = "", False
    for ch in raw:
        if ch == '"':
            quote = not quote
        if ch == "#" and not quote:
            break
        out += ch
    return out.strip()


def start_table(schema, tokens, text, line):
    # table NAME TYPE[N] = v, v, ...   |   table NAME TYPE[N] import FILE
    if len(tokens) < 4:
        raise SchemaError("line %d: table NAME TYPE[N] = values | import FILE" % line)
    m = re.match(r"^(\w+)\[(\d+)\]$", tokens[2])
    store, count = (m.group(1), int(m.group(2))) if m else (None, None)
    if store not in SCALARS:
        raise SchemaError("line %d: table type must be scalar[N]" % line)
    if tokens[3] == "import":
        schema.tables.append(read_table_file(schema, tokens[4], tokens[1], store, count, line))
        return None
    if tokens[3] != "=":
        raise SchemaError("line %d: table needs = or import" % line)
    return ((tokens[1], store, count), [text.split("=", 1)[1]])


def finish_table(schema, pending, line):
    (name, store, count), parts = pending
    values = read_numbers(" ".join(parts), line)
    if len(values) != count:
        raise SchemaError("line %d: table %s holds %d values, %d wanted" % (line, name, len(values), count))
    schema.tables.append(Table(name, store, count, values))


def walk(rec, path=""):
    """(dotted path, field) of every scalar, array or register field, in memory order."""
    for f in rec.fields:
        p = path + f.name
        if f.record is not None:
            yield from walk(f.record, p + ".")
        else:
            yield p, f


def checkable(rec):
    """(dotted path, item) of everything that may carry checks, in memory order: fields, and the
    bits of registers as `register.BITS`."""
    for p, f in walk(rec):
        if f.store == "reg":
            for b in f.bits:
                yield p + "." + b.name, b
        else:
            yield p, f


def check_order(schema):
    """Resolves the order list into schema.order: paths of checked items, a prefix standing for
    every checked item below it that the list does not name itself, `*` for every checked item the
    list names nowhere else (in field order). Each checked item must come once."""
    checked = [p for p, f in checkable(schema.record) if f.checks]
    if schema.order is None:
        return
    resolved, star = [], None
    exact = set(schema.order)
    for item in schema.order:
        if item == "*":
            star = len(resolved)
            continue
        below = [p for p in checked if p == item or (p.startswith(item + ".") and p not in exact)]
        if not below:
            raise SchemaError("order names %s, which holds no checked field" % item)
        resolved += below
    if star is not None:
        rest = [p for p in checked if p not in resolved]
        resolved[star:star] = rest
    if sorted(resolved) != sorted(checked):
        missing = set(checked) - set(resolved)
        twice = sorted(set(p for p in resolved if resolved.count(p) > 1))
        raise SchemaError("order must name every checked field once (missing %s, twice %s)" % (
            sorted(missing), twice))
    schema.order = resolved


def registers(rec, path="", offset=0):
    """(dotted path, register field, byte offset in the top record) of every register word."""
    for f in rec.fields:
        if f.record is not None:
            yield from registers(f.record, path + f.name + ".", offset + f.offset)
        elif f.store == "reg":
            yield path + f.name, f, offset + f.offset
