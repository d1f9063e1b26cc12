"""Reader of the tuning-module schema language (see tuning/schema/README.md).

Standard library only. The parser turns one schema file (after applying a `derive` base and
its renames, and the family profile) into a Namespace object that the emitter walks.
"""

import os
import re

SCALARS = {
    # storage: (C type, width, default type text, default digits)
    "u8": ("uint8_t", 1, "UInt8", 0),
    "i8": ("int8_t", 1, "Int8", 0),
    "u16": ("uint16_t", 2, "UInt16", 0),
    "i16": ("int16_t", 2, "Int16", 0),
    "u32": ("uint32_t", 4, "UInt32", 0),
    "i32": ("int32_t", 4, "Int32", 0),
    "u64": ("uint64_t", 8, "UInt64", 0),
    "i64": ("int64_t", 8, "Int64", 0),
    "f32": ("float", 4, "Float", 10),
    "f64": ("double", 8, "Double", 10),
    "bool": ("bool", 1, "Boolean", 0),
}

# Load-cascade modes (README, load cascade): which members log after a failed member.
CASCADES = ("direct", "scalars", "plain")

HEADER_KEYS = ("namespace", "profile", "class", "register", "version", "source", "derive", "rename", "tree")


class SchemaError(Exception):
    pass


class Enum:
    def __init__(self, name, ranges, qualified, reader=None):
        self.name = name            # C++ name of the enumeration type
        self.ranges = ranges        # accepted values as (low, high) pairs
        self.qualified = qualified  # name used in the "Invalid value" message
        self.reader = reader        # extern enumerations: the shared reader function


class Member:
    def __init__(self, kind, name, line):
        self.kind = kind      # scalar enum array tab struct list string optional hidden raw
        self.name = name      # text name, also the C++ member name
        self.line = line      # schema line, used as the log site
        self.store = None     # scalar storage (or element storage)
        self.count = 1
        self.struct = None    # StructType for struct / tab / list of struct / optional struct
        self.enum = None      # Enum for enum members and enum elements
        self.text = None
        self.digits = None
        self.site = None

    def elem_is_struct(self):
        return self.struct is not None and self.kind in ("list", "optional")


class StructType:
    def __init__(self, name, parent, line):
        self.name = name
        self.parent = parent
        self.line = line
        self.members = []
        self.nested = []      # struct types declared inside this one, in order
        self.enums = []       # enumerations declared inside this one
        self.checks = {}      # key -> declared figure
        self.is_tab = False
        self.is_extern = False  # defined by a C++ header outside the generated code
        self.cascade = None     # one of CASCADES; None: the profile's

    @property
    def qualified(self):
        return self.name if self.parent is None else self.parent.qualified + "::" + self.name

    @property
    def ident(self):
        return self.qualified.replace("::", "_")


class Namespace:
    def __init__(self, path):
        self.path = path
        self.name = None
        self.profile = {}
        self.profile_path = None
        self.class_name = None
        self.record_name = None
        self.version = None
        self.registers = []
        self.source = None
        self.structs = []          # top-level struct types in declaration order
        self.enums = []
        self.deps = [path]         # files read, for the depfile
        self.all_structs = []      # every struct, nested ones included
        self.includes = []         # C++ headers of extern types
        self.tree = None           # attributes of the `tree` statement
        self.record = None         # the record's StructType; unless extern, its first member is the ID word

    @property
    def id_word(self):
        """Name of the record's ID word (its first member, a hidden u32), or None."""
        if self.record is None or self.record.is_extern:
            return None
        return self.record.members[0].name

    @property
    def text(self):
        """Whether the module class has text access (profile key `text`)."""
        return self.profile.get("text", "full") != "none"


def _strip(line):
    pos = line.find("#")
    if pos >= 0:
        line = line[:pos]
    return line.strip()


def _attrs(tokens):
    plain, attrs = [], {}
    for tok in tokens:
        if "=" in tok:
            key, value = tok.split("=", 1)
            if len(value) >= 2 and value[0] == value[-1] == '"':
                value = value[1:-1]
            attrs[key] = value
        else:
            plain.append(tok)
    return plain, attrs


def _parse_ranges(text):
    ranges = []
    for part in text.split(","):
        part = part.strip()
        if not part:
            continue
        if "-" in part[1:]:
            lo, hi = part.split("-", 1)
            ranges.append((int(lo, 0), int(hi, 0)))
        else:
            value = int(part, 0)
            ranges.append((value, value))
    return ranges


def read_profile(path):
    profile = {}
    with open(path, encoding="utf-8") as handle:
        for raw in handle:
            line = _strip(raw)
            if not line:
                continue
            key, _, value = line.partition(" ")
            profile[key] = value.strip()
    return profile


def _split_array(name, where):
    match = re.fullmatch(r"([A-Za-z_][A-Za-z0-9_]*)\[(\d+)\]", name)
    if not match:
        raise SchemaError("%s: expected name[count], got %r" % (where, name))
    return match.group(1), int(match.group(2))


def _key(raw):
    """First word of a schema line, or "" for an empty or comment line."""
    words = _strip(raw).split()
    return words[0] if words else ""


def _expand_imports(path, lines, deps, seen):
    """Replaces each `import FILE` line by that file's lines (relative to the importing file)."""
    out = []
    for raw in lines:
        line = _strip(raw)
        if line.startswith("import "):
            target = os.path.normpath(os.path.join(os.path.dirname(path), line.split()[1]))
            if target in seen:
                continue  # imported once per schema
            seen.add(target)
            with open(target, encoding="utf-8") as handle:
                inner = handle.read().splitlines()
            deps.append(target)
            out.extend(_expand_imports(target, inner, deps, seen))
        else:
            out.append(raw)
    return out


def load_text(path, seen=None):
    """Schema text with imports expanded and a derive base folded in (renames applied to the base)."""
    seen = set() if seen is None else seen
    with open(path, encoding="utf-8") as handle:
        own = handle.read().splitlines()
    deps = [path]
    own = _expand_imports(path, own, deps, seen)
    base = None
    renames = []
    for raw in own:
        line = _strip(raw)
        if line.startswith("derive "):
            base = line.split()[1]
        elif line.startswith("rename "):
            parts = line.split()
            renames.append((parts[1], parts[2]))
    if base is None:
        return own, deps
    base_path = os.path.join(os.path.dirname(path), base)
    base_lines, base_deps = load_text(base_path, seen)
    deps.extend(base_deps)
    out = []
    for raw in base_lines:
        key = _key(raw)
        if key in HEADER_KEYS and key != "profile":
            continue  # the derived file states its own header
        for old, new in renames:
            raw = raw.replace(old, new)
        out.append(raw)
    header = [raw for raw in own if _key(raw) in HEADER_KEYS and _key(raw) not in ("derive", "rename")]
    body = [raw for raw in own if _key(raw) not in HEADER_KEYS]
    return header + out + body, deps


def parse(path):
    ns = Namespace(path)
    lines, deps = load_text(path)
    ns.deps = deps
    stack = []          # open struct types
    pending = None      # member whose struct block opens on this line

    def where(number):
        return "%s:%d" % (path, number)

    def find(name, scope, declared):
        # A referenced type: declared in the scope chain (`declared` names the list of a scope:
        # "nested" structs or "enums"), or at namespace level.
        while scope is not None:
            found = next((x for x in getattr(scope, declared) if x.name == name), None)
            if found is not None:
                return found
            scope = scope.parent
        return next((x for x in (ns.structs if declared == "nested" else ns.enums) if x.name == name), None)

    unresolved = []
    late_checks = []    # namespace-level `check <struct> ...`: figures of a structure stated apart

    for number, raw in enumerate(lines, 1):
        line = _strip(raw)
        if not line:
            continue
        opens = line.endswith("{")
        if opens:
            line = line[:-1].strip()
        if line == "}":
            if not stack:
                raise SchemaError(where(number) + ": unbalanced }")
            stack.pop()
            continue
        tokens, attrs = _attrs(line.split())
        key = tokens[0]
        scope = stack[-1] if stack else None

        if scope is None:
            if key == "namespace":
                ns.name = tokens[1]
            elif key == "profile":
                ns.profile_path = os.path.join(os.path.dirname(path), tokens[1])
                ns.profile = read_profile(ns.profile_path)
                ns.deps.append(ns.profile_path)
            elif key == "class":
                ns.class_name = tokens[1]
                ns.record_name = attrs.get("record", tokens[1][:-5] if tokens[1].endswith("Class") else None)
                ns.version = tuple(int(x) for x in attrs["version"].split("."))
            elif key == "register":
                ns.registers.extend(tokens[1:])
            elif key == "source":
                ns.source = tokens[1]
            elif key in ("derive", "rename"):
                pass
            elif key == "check":
                late_checks.append((tokens[1], attrs, number))
            elif key == "include":
                if tokens[1] not in ns.includes:
                    ns.includes.append(tokens[1])
            elif key == "tree":
                ns.tree = dict(attrs)
                ns.tree["line"] = number
            elif key == "struct" or (key == "extern" and tokens[1:2] == ["struct"]):
                external = key == "extern"
                st = StructType(tokens[2] if external else tokens[1], None, number)
                st.is_extern = external
                st.cascade = attrs.get("cascade")
                ns.structs.append(st)
                stack.append(st)
                if not opens:
                    raise SchemaError(where(number) + ": struct needs {")
            elif key == "extern" and tokens[1:2] == ["enum"]:
                if "reader" not in attrs:
                    raise SchemaError(where(number) + ": extern enum needs reader=")
                ns.enums.append(Enum(tokens[2], [], attrs.get("message", tokens[2].split("::")[-1]),
                                     attrs["reader"]))
            elif key == "enum":
                ns.enums.append(Enum(tokens[1], _parse_ranges(attrs.get("accept", "")),
                                     attrs.get("message", tokens[1])))
            else:
                raise SchemaError(where(number) + ": unknown statement " + key)
            continue

        if key == "check":
            for k, v in attrs.items():
                scope.checks[k] = int(v)
            continue
        if key == "enum" and "accept" in attrs:
            scope.enums.append(Enum(tokens[1], _parse_ranges(attrs["accept"]),
                                    attrs.get("message", scope.qualified + "::" + tokens[1])))
            continue

        member = None
        if key in SCALARS:
            member = Member("scalar", tokens[1], number)
            member.store = key
        elif key == "hidden":
            if tokens[1] == "enum":
                # A word of an enumeration type: held as u32, never read or checked.
                member = Member("hidden", tokens[3], number)
                member.enum = tokens[2]
                member.store = "u32"
            else:
                member = Member("hidden", tokens[2], number)
                member.store = tokens[1]
        elif key == "enum":
            member = Member("enum", tokens[1], number)
            member.enum = tokens[2]
            member.store = "u32"
        elif key in ("array", "tab"):
            elem = tokens[1]
            idx = 2
            enum_name = None
            if elem == "enum":
                enum_name = tokens[2]
                idx = 3
            name, count = _split_array(tokens[idx], where(number))
            member = Member("array", name, number)
            member.count = count
            member.store = "u32" if enum_name else elem
            member.enum = enum_name
            if key == "tab":
                # A _tab table: a wrapper struct holding exactly one fixed array.
                tab = StructType(name + "_tabStruct", scope, number)
                tab.is_tab = True
                member.text = attrs.get("text")
                if "digits" in attrs:
                    member.digits = int(attrs["digits"])
                tab.members.append(member)
                scope.nested.append(tab)
                member = Member("struct", name + "_tab", number)
                member.struct = tab
                attrs = {}
        elif key == "struct":
            member = Member("struct", tokens[1], number)
            type_name = tokens[2] if len(tokens) > 2 else tokens[1] + "Struct"
            if opens:
                st = StructType(type_name, scope, number)
                st.cascade = attrs.pop("cascade", None)
                scope.nested.append(st)
                member.struct = st
            else:
                member.struct = type_name
                unresolved.append((member, scope, number))
        elif key in ("list", "optional"):
            member = Member(key, None, number)
            elem = tokens[1]
            if elem == "struct":
                member.name = tokens[3]
                member.struct = tokens[2]
                unresolved.append((member, scope, number))
            elif elem == "enum":
                member.name = tokens[3]
                member.enum = tokens[2]
                member.store = "u32"
            else:
                member.name = tokens[2]
                member.store = elem
        elif key == "string":
            member = Member("string", tokens[1], number)
        elif key == "raw":
            name, count = _split_array(tokens[1], where(number))
            member = Member("raw", name, number)
            member.store = "u8"
            member.count = count
        else:
            raise SchemaError(where(number) + ": unknown member kind " + key)

        member.text = attrs.get("text", member.text)
        if "digits" in attrs:
            member.digits = int(attrs["digits"])
        if "site" in attrs:
            member.site = int(attrs["site"])
        scope.members.append(member)
        if opens:
            if member.kind != "struct":
                raise SchemaError(where(number) + ": only struct members open a block")
            stack.append(member.struct)

    if stack:
        raise SchemaError(path + ": missing }")

    for member, scope, number in unresolved:
        st = find(member.struct, scope, "nested")
        if st is None:
            raise SchemaError(where(number) + ": unknown struct type " + member.struct)
        member.struct = st

    def resolve_enums(st):
        for m in st.members:
            if isinstance(m.enum, str):
                en = find(m.enum, st, "enums")
                if en is None:
                    raise SchemaError("%s: unknown enum %s" % (where(m.line), m.enum))
                m.enum = en
        for sub in st.nested:
            resolve_enums(sub)

    for st in ns.structs:
        resolve_enums(st)

    def collect(st):
        for sub in st.nested:
            collect(sub)
        ns.all_structs.append(st)

    for st in ns.structs:
        collect(st)

    for name, attrs, number in late_checks:
        st = next((x for x in ns.all_structs if x.qualified == name), None)
        if st is None:
            raise SchemaError(where(number) + ": check of unknown struct " + name)
        st.checks.update({k: int(v) for k, v in attrs.items()})
    for st in ns.all_structs:
        if st.cascade not in (None,) + CASCADES:
            raise SchemaError("%s: %s: cascade must be one of %s" % (path, st.qualified, ", ".join(CASCADES)))
    if ns.profile.get("cascade", "direct") not in CASCADES:
        raise SchemaError("%s: profile cascade must be one of %s" % (path, ", ".join(CASCADES)))
    if ns.profile.get("text", "full") not in ("full", "none"):
        raise SchemaError("%s: profile text must be full or none" % path)
    ns.record = record = next((st for st in ns.structs if st.name == ns.record_name), None)
    if record is not None and not record.is_extern:
        first = record.members[0] if record.members else None
        if first is None or first.kind != "hidden" or first.store != "u32" or first.enum is not None:
            raise SchemaError("%s: record %s must begin with its ID word, a hidden u32" % (
                where(record.line), record.name))
    if ns.tree is not None:
        resolve_tree(ns, where)

    for required in ("name", "class_name", "version"):
        if getattr(ns, required) is None:
            raise SchemaError(path + ": missing " + required)
    if ns.source is None:
        ns.source = ns.profile.get("source_dir", "") + ns.name
    return ns


class Tree:
    """A resolved `tree` statement: the node type, its words and lists, and the record paths."""

    def __init__(self, node, depth, type_, children, control, roots):
        self.node = node          # StructType of the node
        self.depth = depth        # Member: hidden u32 depth word
        self.type = type_         # Member: hidden u32 trigger-type word
        self.children = children  # Member: list of child nodes
        self.control = control    # (holder Member of the record, list Member in it)
        self.roots = roots        # (holder Member of the record, list Member in it)


def resolve_tree(ns, where):
    attrs = ns.tree
    line = attrs.get("line", 0)

    def fail(text):
        raise SchemaError(where(line) + ": tree: " + text)

    for key in ("node", "depth", "type", "children", "control", "roots"):
        if key not in attrs:
            fail("needs %s=" % key)
    node = next((st for st in ns.all_structs if st.qualified == attrs["node"]), None)
    if node is None:
        fail("unknown node type " + attrs["node"])

    def member(st, name):
        found = next((m for m in st.members if m.name == name), None)
        if found is None:
            fail("%s has no member %s" % (st.qualified, name))
        return found

    depth, type_ = member(node, attrs["depth"]), member(node, attrs["type"])
    for word in (depth, type_):
        if word.kind != "hidden" or word.store != "u32":
            fail(word.name + " must be a hidden u32")
    children = member(node, attrs["children"])
    if children.kind != "list" or children.struct is not node:
        fail(children.name + " must be a list of " + node.qualified)
    record = ns.record
    if record is None:
        fail("record %s is not declared" % ns.record_name)

    def path(text, want):
        parts = text.split(".")
        if len(parts) != 2:
            fail("%s must name a record member and a list in it" % text)
        holder = member(record, parts[0])
        if holder.kind != "struct":
            fail(parts[0] + " must be a structure")
        lst = member(holder.struct, parts[1])
        if lst.kind != "list" or not want(lst):
            fail(text + " is not a list of the expected kind")
        return holder, lst

    control = path(attrs["control"], lambda m: m.enum is not None)
    roots = path(attrs["roots"], lambda m: m.struct is node)
    ns.tree = Tree(node, depth, type_, children, control, roots)


# ----- figures computed from the schema -------------------------------------------------------

def file_bytes(st, align):
    """Bytes the structure takes in a tuning file at the given data alignment."""
    total = 0
    for m in st.members:
        total += member_file_bytes(m, align)
    return total


def _round(n, align):
    return (n + align - 1) // align * align


def member_file_bytes(m, align):
    if m.kind == "hidden":
        return 0
    if m.kind in ("scalar", "enum"):
        return max(SCALARS[m.store][1], align)
    if m.kind in ("array", "raw"):
        if m.enum is not None:
            return m.count * max(4, align)
        return _round(m.count * SCALARS[m.store][1], align)
    if m.kind == "struct":
        return file_bytes(m.struct, align)
    # string, counted list, optional: a u32 count or length and a u32 pointer entry
    return 2 * max(4, align)


def member_offsets(st, align):
    offsets, pos = {}, 0
    for m in st.members:
        offsets[m.name] = pos
        pos += member_file_bytes(m, align)
    return offsets


def visible(st):
    """Members that text access reaches and GetInfo lists."""
    return [m for m in st.members if m.kind not in ("hidden", "raw")]


def figures(st):
    """Generator figures for every check key the schema can declare."""
    out = {
        "file1": file_bytes(st, 1),
        "file8": file_bytes(st, 8),
        "members": len(visible(st)),
        "info": len(visible(st)),
        "scalars": sum(1 for m in st.members if m.kind in ("scalar", "enum")),
    }
    for align in (1, 8):
        for name, off in member_offsets(st, align).items():
            out["at%d.%s" % (align, name)] = off
    return out
