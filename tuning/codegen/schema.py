"""Reader of the tuning-module schema language (see tuning/schema/README.md).

Standard library only. The parser turns one schema file (after applying a `derive` base and
its renames, its imports and the family profile) into a Namespace object that the emitter
walks. Every statement, attribute, member kind and profile key comes from the tables below;
anything else is an error naming the file and line it came from.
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

# Load-cascade modes (README, load cascade): the read kinds that log "Failed to read symbol table
# entry" after an earlier failure in their structure, and those of enumerations and fixed arrays
# that log it when their own read fails (scalars, counts, lengths and presence words always do).
# Read kinds: scalar, enum (and fixed enumeration lists), count (of a counted list), length (of a
# string), presence (of an optional member), array (fixed array of values).
CASCADES = {
    "direct": (("scalar", "enum", "count", "length", "presence"), ("enum",)),
    "scalars": (("scalar", "enum"), ("enum",)),
    "plain": (("scalar",), ()),
    "lengths": (("scalar", "count", "length", "presence"), ()),
    "counts": (("scalar", "count"), ()),
    "arrays": (("scalar", "count", "length", "presence", "array"), ("array",)),
    "words": (("scalar", "enum", "count", "length", "presence"), ()),
}
READ_KINDS = ("scalar", "enum", "count", "length", "presence", "array")

# Family profile keys and the values each takes (the first is the default); `source_dir` takes
# any folder.
PROFILE_KEYS = {
    "source_dir": None,
    "cascade": tuple(CASCADES),
    "text": ("full", "none"),
    "null_block": ("register", "skip"),
    "unload_counts": ("clear", "keep"),
    "empty_list": ("none", "empty"),
    "enum_reader": ("pointer", "reference"),
    "module_id": ("low24", "full"),
}

# The keys of counted-list rules (README, counted lists). A unit whose records differ from the rest of
# its family on one of them sets it on its `profile` line (`profile tf2.profile unload_counts=keep`).
LIST_KEYS = ("null_block", "unload_counts", "empty_list")

# Set managers other than the tuning set manager that serve generated classes (`manager=` on the
# `class` line), with the header that declares each. The tuning set manager registers the names
# the registry's data file lists; these register their classes' names from the generated rows.
MANAGERS = {
    "ImageSensorModuleSetManager": "tuning/sensor/imagesensormodulesetmanager.h",
    "bitmlSetManager": "tuning/registry/bitmlsetmanager.h",
    "fdSetManager": "tuning/registry/facedetectionsetmanager.h",
}

# Namespace-level statements and the attributes each takes.
STATEMENTS = {
    "namespace": (),
    "unit": (),
    "profile": LIST_KEYS,
    "class": ("record", "version", "manager"),
    "register": ("from",),
    "source": (),
    "derive": (),
    "rename": (),
    "tree": ("node", "depth", "type", "children", "control", "roots"),
    "check": None,          # figures: checked against FIGURE_KEYS
    "include": (),
    "use": (),
    "clone": (),
    "struct": ("cascade",),
    "extern": ("reader", "message", "form"),
    "enum": ("accept", "message", "line"),
    "drop": (),
    "insert": (),
}
HEADER_KEYS = ("namespace", "unit", "profile", "class", "register", "source", "derive", "rename", "tree", "clone")

# Figures a `check` may state (README, checks); `at1.`, `at8.` and `offset.` take a member name.
FIGURE_KEYS = ("file1", "file8", "members", "scalars", "info", "sizeof")
FIGURE_PREFIXES = ("at1.", "at8.", "offset.")


class SchemaError(Exception):
    pass


class Where:
    """The file and line a schema line came from (imports and derive bases keep their own)."""

    def __init__(self, path, line):
        self.path = path
        self.line = line

    def __str__(self):
        return "%s:%d" % (self.path, self.line)


class Enum:
    def __init__(self, name, ranges, qualified, reader=None, form="pointer"):
        self.name = name            # C++ name of the enumeration type
        self.ranges = ranges        # accepted values as (low, high) pairs
        self.qualified = qualified  # name used in the "Invalid value" message
        self.reader = reader        # extern enumerations: the shared reader function
        self.form = form            # extern readers: "pointer" or "reference" to the value
        self.unit = None            # Namespace that declares it (None for extern enumerations)
        self.owner = None           # StructType it is declared in; None at namespace level
        self.line = None            # the line its "Invalid value" message names; None: the member's

    @property
    def ident(self):
        return (self.owner.ident + "_" if self.owner is not None else "") + self.name

    def qualified_name(self):
        """The name within its namespace (`Outer::Inner` for one declared in a structure)."""
        return (self.owner.qualified + "::" if self.owner is not None else "") + self.name


# ----- member kinds: shape x element ---------------------------------------------------------
# A member is a shape (one value, a fixed array of N, a counted list, an optional single member,
# a hidden word) of an element (a scalar, an enumeration, a structure, a string, raw bytes).

class Shape:
    name = None
    cpp_kind = None                  # the engine's Kind for each element this shape takes
    read_kind = {}                   # element -> read kind its cascade rule goes by

    def file_bytes(self, m, align):
        raise NotImplementedError

    def visible(self, m):
        return True

    def scalar_figure(self, m):
        return False


class One(Shape):
    name = "one"
    cpp_kind = {"scalar": "Scalar", "enum": "Enum", "struct": "Struct", "string": "String"}

    def file_bytes(self, m, align):
        if m.elem == "struct":
            return file_bytes(m.struct, align)
        if m.elem == "string":
            return 2 * max(4, align)  # u32 length and u32 pointer entry
        return max(SCALARS[m.store][1], align)

    def scalar_figure(self, m):
        return m.elem in ("scalar", "enum")


class Fixed(Shape):
    name = "fixed"
    cpp_kind = {"scalar": "Array", "enum": "Array", "struct": "Array", "raw": "Raw"}

    def file_bytes(self, m, align):
        if m.elem == "struct":
            return m.count * file_bytes(m.struct, align)
        if m.elem == "enum":
            return m.count * max(4, align)
        return _round(m.count * SCALARS[m.store][1], align)

    def visible(self, m):
        return m.elem != "raw"


class Counted(Shape):
    name = "counted"
    cpp_kind = {"scalar": "List", "enum": "List", "struct": "List", "string": "List"}

    def file_bytes(self, m, align):
        return 2 * max(4, align)  # u32 count and u32 pointer entry


class Optional(Counted):
    name = "optional"
    cpp_kind = {"scalar": "Optional", "enum": "Optional", "struct": "Optional", "string": "Optional"}


class Hidden(Shape):
    name = "hidden"
    cpp_kind = {"scalar": "Hidden", "enum": "Hidden"}

    def file_bytes(self, m, align):
        return 0

    def visible(self, m):
        return False


SHAPES = {cls.name: cls() for cls in (One, Fixed, Counted, Optional, Hidden)}


class Member:
    def __init__(self, shape, elem, name, line, where):
        self.shape = SHAPES[shape]
        self.elem = elem      # scalar enum struct string raw
        self.name = name      # text name, also the C++ member name
        self.line = line      # schema line, used as the log site
        self.where = where    # file and line, for messages
        self.store = None     # scalar storage (or element storage); u32 for enumerations
        self.count = 1
        self.struct = None    # StructType for structure elements
        self.enum = None      # Enum for enumeration elements
        self.text = None
        self.digits = None
        self.site = None
        self.count_field = None  # C++ names of a list's count and entry-ID words, when the
        self.id_field = None     # record names them otherwise than <name>Count and <name>ID

    @property
    def count_name(self):
        return self.count_field or self.name + "Count"

    @property
    def id_name(self):
        return self.id_field or self.name + "ID"

    @property
    def kind(self):
        """The engine's Kind of this shape and element."""
        return self.shape.cpp_kind[self.elem]

    def file_bytes(self, align):
        return self.shape.file_bytes(self, align)


class StructType:
    def __init__(self, name, parent, line, where=None):
        self.name = name
        self.parent = parent
        self.line = line
        self.where = where
        self.members = []
        self.nested = []      # struct types declared inside this one, in order
        self.enums = []       # enumerations declared inside this one
        self.checks = {}      # key -> declared figure
        self.is_tab = False
        self.is_extern = False  # defined by a C++ header outside the generated code
        self.cascade = None     # one of CASCADES; None: the profile's
        self.unit = None        # Namespace that declares it

    @property
    def qualified(self):
        return self.name if self.parent is None else self.parent.qualified + "::" + self.name

    @property
    def ident(self):
        return self.qualified.replace("::", "_")

    def qualified_name(self):
        """The name within its namespace (`Outer::Inner`)."""
        return self.qualified


class Namespace:
    def __init__(self, path):
        self.path = path
        self.name = None
        self.unit_name = None
        self.profile = {}
        self.profile_path = None
        self.class_name = None
        self.record_name = None
        self.version = None
        self.registers = []
        self.names_listed = False  # `register from=registry`: the names are the registry data file's
        self.source = None
        self.structs = []          # top-level struct types in declaration order
        self.enums = []
        self.deps = [path]         # files read, for the depfile
        self.all_structs = []      # every struct, nested ones included
        self.includes = []         # C++ headers of extern types and used units
        self.uses = []             # Namespaces whose types this one uses
        self.tree = None           # attributes of the `tree` statement
        self.record = None         # the record's StructType; unless extern, its first member is the ID word
        self.clone = False         # `clone`: the class and its structures copy themselves
        self.manager = None        # `manager=`: the set manager that serves the class; None: the tuning set manager

    @property
    def unit(self):
        """The unit: generated file name and log source; defaults to the namespace."""
        return self.unit_name or self.name

    @property
    def types_only(self):
        """A unit of element types: no class, record or registration."""
        return self.class_name is None

    @property
    def id_word(self):
        """Name of the record's ID word (its first member, a hidden u32), or None."""
        if self.record is None or self.record.is_extern:
            return None
        return self.record.members[0].name

    def option(self, key):
        """A profile switch, or its default."""
        choices = PROFILE_KEYS[key]
        return self.profile.get(key, choices[0] if choices else "")

    @property
    def text(self):
        """Whether the module class has text access (profile key `text`)."""
        return self.option("text") != "none"

    def all_enums(self):
        """The unit's own enumerations: namespace-level ones, then those of its structures."""
        out = [en for en in self.enums if en.reader is None]
        for st in self.all_structs:
            out.extend(st.enums)
        return out

    @property
    def enum_by_reference(self):
        """Whether the unit's namespace-level enumeration readers take the value by reference."""
        return self.option("enum_reader") == "reference"


def _strip(line):
    pos = line.find("#")
    if pos >= 0:
        line = line[:pos]
    return line.strip()


def _attrs(tokens, where):
    plain, attrs = [], {}
    for tok in tokens:
        if "=" in tok:
            key, value = tok.split("=", 1)
            if len(value) >= 2 and value[0] == value[-1] == '"':
                value = value[1:-1]
            if key in attrs:
                raise SchemaError("%s: attribute %s given twice" % (where, key))
            attrs[key] = value
        else:
            plain.append(tok)
    return plain, attrs


def _allow(attrs, allowed, where, what):
    for key in attrs:
        if key not in allowed:
            raise SchemaError("%s: %s takes no attribute %s=" % (where, what, key))


def _int(text, where, what):
    try:
        return int(text, 0)
    except ValueError:
        raise SchemaError("%s: %s must be a number, got %r" % (where, what, text))


def _parse_ranges(text, where):
    ranges = []
    for part in text.split(","):
        part = part.strip()
        if not part:
            continue
        if "-" in part[1:]:
            lo, hi = part.split("-", 1)
            ranges.append((_int(lo, where, "accept"), _int(hi, where, "accept")))
        else:
            value = _int(part, where, "accept")
            ranges.append((value, value))
    return ranges


def read_profile(path):
    profile = {}
    with open(path, encoding="utf-8") as handle:
        for number, raw in enumerate(handle, 1):
            line = _strip(raw)
            if not line:
                continue
            key, _, value = line.partition(" ")
            value = value.strip()
            where = Where(path, number)
            if key not in PROFILE_KEYS:
                raise SchemaError("%s: unknown profile key %s" % (where, key))
            choices = PROFILE_KEYS[key]
            if choices is not None and value not in choices:
                raise SchemaError("%s: profile %s must be one of %s" % (where, key, ", ".join(choices)))
            profile[key] = value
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


def _read_lines(path):
    with open(path, encoding="utf-8") as handle:
        return [(raw, Where(path, n)) for n, raw in enumerate(handle.read().splitlines(), 1)]


def _expand_imports(path, lines, deps, seen):
    """Replaces each `import FILE` line by that file's lines (relative to the importing file)."""
    out = []
    for raw, where in lines:
        line = _strip(raw)
        if line.startswith("import "):
            target = os.path.normpath(os.path.join(os.path.dirname(path), line.split()[1]))
            if target in seen:
                continue  # imported once per schema
            seen.add(target)
            try:
                inner = _read_lines(target)
            except OSError:
                raise SchemaError("%s: cannot import %s" % (where, target))
            deps.append(target)
            out.extend(_expand_imports(target, inner, deps, seen))
        else:
            out.append((raw, where))
    return out


def load_text(path, seen=None):
    """Schema lines (each with the file and line it came from) with imports expanded and a
    derive base folded in (renames applied to the base)."""
    seen = set() if seen is None else seen
    deps = [path]
    own = _expand_imports(path, _read_lines(path), deps, seen)
    base = None
    renames = []
    for raw, where in own:
        line = _strip(raw)
        if line.startswith("derive "):
            base = line.split()[1]
        elif line.startswith("rename "):
            parts = line.split()
            if len(parts) != 3:
                raise SchemaError("%s: rename takes an old and a new text" % where)
            renames.append((parts[1], parts[2]))
    if base is None:
        return own, deps
    base_path = os.path.join(os.path.dirname(path), base)
    if not os.path.exists(base_path):
        raise SchemaError("%s: no derive base %s" % (path, base_path))
    base_lines, base_deps = load_text(base_path, seen)
    deps.extend(base_deps)
    out = []
    own_profile = any(_key(raw) == "profile" for raw, _ in own)
    for raw, where in base_lines:
        key = _key(raw)
        if key in HEADER_KEYS and (key != "profile" or own_profile):
            continue  # the derived file states its own header (its profile too, when it names one)
        for old, new in renames:
            raw = raw.replace(old, new)
        out.append((raw, where))
    header = [x for x in own if _key(x[0]) in HEADER_KEYS and _key(x[0]) not in ("derive", "rename")]
    body = [x for x in own if _key(x[0]) not in HEADER_KEYS]
    return header + out + body, deps


_CACHE = {}


class RegisteredNames:
    """The registry's data file (tuning/registry/registered_modules.tsv): the one list of the names
    the tuning set manager registers, in registration order. A class served by the tuning set
    manager takes its names from it (the rows of its namespace and record, in file order): its
    schema says `register from=registry` and states none. Rows are (index, name, namespace, record, (major, minor, patch))."""

    def __init__(self, path):
        self.path = path
        self.rows = []
        seen = set()
        with open(path, encoding="utf-8") as handle:
            for number, raw in enumerate(handle, 1):
                line = raw.rstrip("\n")
                if not line.strip() or line.startswith("#"):
                    continue
                where = "%s:%d" % (path, number)
                parts = line.split("\t")
                if len(parts) != 5:
                    raise SchemaError("%s: expected 5 tab-separated columns" % where)
                index, name, nameSpace, record, version = parts
                digits = version.split(".")
                if len(digits) != 3 or not all(d.isdigit() for d in digits):
                    raise SchemaError("%s: version must be major.minor.patch" % where)
                if not index.isdigit() or int(index) != len(self.rows) + 1:
                    raise SchemaError("%s: index %s out of sequence" % (where, index))
                if name in seen:
                    raise SchemaError("%s: %s registered twice" % (where, name))
                seen.add(name)
                self.rows.append((int(index), name, nameSpace, record, tuple(int(d) for d in digits)))

    def rows_of(self, ns):
        return [r for r in self.rows if r[2] == ns.name and r[3] == ns.record_name]

    def assign(self, ns):
        """Give the class of `ns` its registered names, checking its record and version."""
        rows = self.rows_of(ns)
        if not rows:
            raise SchemaError("%s: %s lists no name of class %s (namespace %s, record %s)" % (
                ns.path, self.path, ns.class_name, ns.name, ns.record_name))
        for index, name, _, _, version in rows:
            if version != ns.version:
                raise SchemaError("%s: %s registers %s (row %d) at %s, the class at %s" % (
                    ns.path, self.path, name, index, ".".join(map(str, version)), ".".join(map(str, ns.version))))
        ns.registers = [r[1] for r in rows]
        ns.deps.append(self.path)


def parse(path, names=None, _using=()):
    """The Namespace of one schema file. Units it `use`s are parsed once per run. `names`
    (RegisteredNames) is the registry's data file: a class of the tuning set manager takes its
    names from it (`register from=registry`) and may not state any."""
    key = os.path.abspath(path)
    if not _using:
        _CACHE.clear()  # files may change between top-level calls
    if key in _using:
        raise SchemaError("%s: units use each other in a cycle" % path)
    if key in _CACHE:
        return _CACHE[key]
    ns = _Parser(path, _using + (key,), names).run()
    _CACHE[key] = ns
    return ns


class _Parser:
    def __init__(self, path, using, names=None):
        self.path = path
        self.using = using
        self.names = names
        self.ns = Namespace(path)
        self.unresolved = []    # (member, scope) whose structure type is named, not defined in place
        self.late_checks = []   # namespace-level `check <struct> ...`
        self.externs = []       # extern struct types, by their qualified C++ names
        self.inserts = []       # open `insert` blocks: (stack depth, struct, members before, position)

    # ----- lookups -------------------------------------------------------------------------

    def find(self, name, scope, declared):
        """A referenced type: declared in the scope chain (`declared` names the list of a scope:
        "nested" structs or "enums"), at namespace level, extern, or `unit::Name` of a used unit."""
        ns = self.ns
        while scope is not None:
            found = next((x for x in getattr(scope, declared) if x.name == name), None)
            if found is not None:
                return found
            scope = scope.parent
        pool = ns.structs if declared == "nested" else ns.enums
        found = next((x for x in pool if x.name == name), None)
        if found is not None or "::" not in name:
            return found
        prefix, rest = name.split("::", 1)
        for used in ns.uses:
            if used.name != prefix:
                continue
            pool = used.all_structs if declared == "nested" else used.all_enums()
            found = next((x for x in pool if x.qualified_name() == rest), None)
            if found is not None:
                return found
        return None

    # ----- statements ----------------------------------------------------------------------

    def run(self):
        ns = self.ns
        lines, deps = load_text(self.path)
        ns.deps = deps
        stack = []          # open struct types
        for number, (raw, where) in enumerate(lines, 1):
            line = _strip(raw)
            if not line:
                continue
            opens = line.endswith("{")
            if opens:
                line = line[:-1].strip()
            if line == "}":
                if not stack:
                    raise SchemaError("%s: unbalanced }" % where)
                if self.inserts and self.inserts[-1][0] == len(stack):
                    _, st, before, position = self.inserts.pop()
                    added = st.members[before:]
                    del st.members[before:]
                    st.members[position:position] = added
                stack.pop()
                continue
            tokens, attrs = _attrs(line.split(), where)
            if not tokens:
                raise SchemaError("%s: a line of attributes only" % where)
            if stack:
                self.member(stack, tokens, attrs, opens, number, where)
            else:
                self.statement(stack, tokens, attrs, opens, number, where)
        if stack:
            raise SchemaError("%s: missing }" % self.path)
        self.finish()
        return ns

    def need(self, tokens, count, where, form):
        if len(tokens) != count:
            raise SchemaError("%s: expected `%s`" % (where, form))

    def statement(self, stack, tokens, attrs, opens, number, where):
        key = tokens[0]
        if key not in STATEMENTS:
            raise SchemaError("%s: unknown statement %s" % (where, key))
        allowed = STATEMENTS[key]
        if allowed is not None:
            _allow(attrs, allowed, where, key)
        if opens and key not in ("struct", "extern", "insert"):
            raise SchemaError("%s: %s opens no block" % (where, key))
        getattr(self, "statement_" + key)(stack, tokens, attrs, opens, number, where)

    # One method per statement of the top level, named statement_<key>; each gets the arguments
    # of `statement`, its attributes already checked against STATEMENTS.

    def statement_namespace(self, stack, tokens, attrs, opens, number, where):
        self.need(tokens, 2, where, "namespace NAME")
        self.ns.name = tokens[1]

    def statement_unit(self, stack, tokens, attrs, opens, number, where):
        self.need(tokens, 2, where, "unit NAME")
        self.ns.unit_name = tokens[1]

    def statement_profile(self, stack, tokens, attrs, opens, number, where):
        ns = self.ns
        self.need(tokens, 2, where, "profile FILE")
        ns.profile_path = os.path.join(os.path.dirname(where.path), tokens[1])
        if not os.path.exists(ns.profile_path):
            raise SchemaError("%s: no profile %s" % (where, ns.profile_path))
        ns.profile = read_profile(ns.profile_path)
        for name, value in attrs.items():
            if value not in PROFILE_KEYS[name]:
                raise SchemaError("%s: %s must be one of %s" % (where, name, ", ".join(PROFILE_KEYS[name])))
            ns.profile[name] = value
        ns.deps.append(ns.profile_path)

    def statement_class(self, stack, tokens, attrs, opens, number, where):
        ns = self.ns
        self.need(tokens, 2, where, "class NAME record=RECORD version=X.Y.Z")
        if "version" not in attrs:
            raise SchemaError("%s: class needs version=" % where)
        ns.class_name = tokens[1]
        ns.record_name = attrs.get("record", tokens[1][:-5] if tokens[1].endswith("Class") else None)
        parts = attrs["version"].split(".")
        if len(parts) != 3 or not all(p.isdigit() for p in parts):
            raise SchemaError("%s: version must be major.minor.patch" % where)
        ns.version = tuple(int(x) for x in parts)
        ns.manager = attrs.get("manager")
        if ns.manager is not None and ns.manager not in MANAGERS:
            raise SchemaError("%s: manager must be one of %s" % (where, ", ".join(MANAGERS)))

    def statement_register(self, stack, tokens, attrs, opens, number, where):
        if "from" in attrs:
            if attrs["from"] != "registry" or len(tokens) > 1:
                raise SchemaError("%s: register takes names or from=registry alone" % where)
            self.ns.names_listed = True
        elif len(tokens) < 2:
            raise SchemaError("%s: register needs a name" % where)
        self.ns.registers.extend(tokens[1:])

    def statement_source(self, stack, tokens, attrs, opens, number, where):
        self.need(tokens, 2, where, "source PATH")
        self.ns.source = tokens[1]

    def statement_derive(self, stack, tokens, attrs, opens, number, where):
        pass  # load_text has folded the base in, with its renames, before the statements run

    statement_rename = statement_derive

    def statement_drop(self, stack, tokens, attrs, opens, number, where):
        self.need(tokens, 2, where, "drop STRUCT.MEMBER")
        st, member = self.member_path(tokens[1], where)
        st.members.remove(member)
        if isinstance(member.struct, StructType) and member.struct in st.nested:
            st.nested.remove(member.struct)  # a type the member defined in place goes with it
        self.unresolved = [(m, sc_) for m, sc_ in self.unresolved if m is not member]

    def statement_insert(self, stack, tokens, attrs, opens, number, where):
        self.need(tokens, 2, where, "insert STRUCT[.MEMBER] {")
        if not opens:
            raise SchemaError("%s: insert needs {" % where)
        if "." in tokens[1]:
            st, after = self.member_path(tokens[1], where)
            position = st.members.index(after) + 1
        else:
            st = self.struct_path(tokens[1], where)
            position = len(st.members)
        stack.append(st)
        self.inserts.append((len(stack), st, len(st.members), position))

    def statement_clone(self, stack, tokens, attrs, opens, number, where):
        self.need(tokens, 1, where, "clone")
        self.ns.clone = True

    def statement_check(self, stack, tokens, attrs, opens, number, where):
        self.need(tokens, 2, where, "check STRUCT key=value ...")
        self.late_checks.append((tokens[1], self.figures(attrs, where), where))

    def statement_include(self, stack, tokens, attrs, opens, number, where):
        self.need(tokens, 2, where, "include PATH")
        if tokens[1] not in self.ns.includes:
            self.ns.includes.append(tokens[1])

    def statement_use(self, stack, tokens, attrs, opens, number, where):
        ns = self.ns
        self.need(tokens, 2, where, "use SCHEMA")
        # Relative to the file the line is in (an imported fragment names its own neighbours).
        target = os.path.normpath(os.path.join(os.path.dirname(where.path), tokens[1]))
        if not os.path.exists(target):
            raise SchemaError("%s: no schema %s to use" % (where, target))
        used = parse(target, self.names, self.using)
        if used not in ns.uses:
            ns.uses.append(used)
            ns.deps.extend(d for d in used.deps if d not in ns.deps)
            header = "tuning/generated/%s.h" % used.unit
            if header not in ns.includes:
                ns.includes.append(header)

    def statement_tree(self, stack, tokens, attrs, opens, number, where):
        self.need(tokens, 1, where, "tree node=... depth=... type=... children=... control=... roots=...")
        self.ns.tree = dict(attrs)
        self.ns.tree["where"] = where

    def statement_struct(self, stack, tokens, attrs, opens, number, where):
        external = tokens[0] == "extern"
        if external:
            _allow(attrs, (), where, "extern struct")
        self.need(tokens, 3 if external else 2, where, "extern struct NAME {" if external else "struct NAME {")
        if not opens:
            raise SchemaError("%s: struct needs {" % where)
        st = StructType(tokens[2] if external else tokens[1], None, number, where)
        st.is_extern = external
        st.cascade = attrs.get("cascade")
        self.ns.structs.append(st)
        stack.append(st)

    def statement_extern(self, stack, tokens, attrs, opens, number, where):
        if tokens[1:2] == ["struct"]:
            self.statement_struct(stack, tokens, attrs, opens, number, where)
            return
        if tokens[1:2] != ["enum"]:
            raise SchemaError("%s: extern declares a struct or an enum" % where)
        self.need(tokens, 3, where, "extern enum NAME reader=FUNCTION")
        if "reader" not in attrs:
            raise SchemaError("%s: extern enum needs reader=" % where)
        form = attrs.get("form", "pointer")
        if form not in ("pointer", "reference"):
            raise SchemaError("%s: form must be pointer or reference" % where)
        self.ns.enums.append(Enum(tokens[2], [], attrs.get("message", tokens[2].split("::")[-1]),
                                  attrs["reader"], form))

    def statement_enum(self, stack, tokens, attrs, opens, number, where):
        ns = self.ns
        self.need(tokens, 2, where, "enum NAME accept=RANGES")
        if "accept" not in attrs:
            raise SchemaError("%s: enum needs accept=" % where)
        en = Enum(tokens[1], _parse_ranges(attrs["accept"], where), attrs.get("message", tokens[1]))
        if "line" in attrs:
            en.line = _int(attrs["line"], where, "line")
        en.unit = ns
        ns.enums.append(en)

    def struct_path(self, name, where):
        """A structure declared so far, by its qualified name (`Outer::Inner`)."""
        def walk(structs):
            for st in structs:
                if st.qualified == name:
                    return st
                found = walk(st.nested)
                if found is not None:
                    return found
            return None
        st = walk(self.ns.structs)
        if st is None:
            raise SchemaError("%s: no structure %s" % (where, name))
        return st

    def member_path(self, text, where):
        """`STRUCT.MEMBER`: the structure and its member."""
        name, _, member = text.rpartition(".")
        st = self.struct_path(name, where)
        found = next((m for m in st.members if m.name == member), None)
        if found is None:
            raise SchemaError("%s: %s has no member %s" % (where, name, member))
        return st, found

    def figures(self, attrs, where):
        out = {}
        for key, value in attrs.items():
            if key not in FIGURE_KEYS and not any(key.startswith(p) and len(key) > len(p) for p in FIGURE_PREFIXES):
                raise SchemaError("%s: unknown check %s" % (where, key))
            out[key] = _int(value, where, key)
        return out

    def finish(self):
        ns = self.ns
        path = self.path
        for member, scope in self.unresolved:
            st = self.find(member.struct, scope, "nested")
            if st is None:
                raise SchemaError("%s: unknown struct type %s" % (member.where, member.struct))
            member.struct = st

        def resolve_enums(st):
            for m in st.members:
                if isinstance(m.enum, str):
                    en = self.find(m.enum, st, "enums")
                    if en is None:
                        raise SchemaError("%s: unknown enum %s" % (m.where, m.enum))
                    m.enum = en
            for sub in st.nested:
                resolve_enums(sub)

        for st in ns.structs:
            resolve_enums(st)

        def collect(st):
            st.unit = ns
            for sub in st.nested:
                collect(sub)
            ns.all_structs.append(st)

        for st in ns.structs:
            collect(st)

        for name, figures, where in self.late_checks:
            st = next((x for x in ns.all_structs if x.qualified == name), None)
            if st is None:
                raise SchemaError("%s: check of unknown struct %s" % (where, name))
            st.checks.update(figures)
        for st in ns.all_structs:
            if st.cascade not in (None,) + tuple(CASCADES):
                raise SchemaError("%s: %s: cascade must be one of %s" % (st.where, st.qualified, ", ".join(CASCADES)))
            for m in st.members:
                # Texts held by lists and optional members are loaded and unloaded only: the
                # engine gives them no text access and no copies.
                if m.elem == "string" and m.shape.name != "one" and (ns.text or ns.clone):
                    raise SchemaError("%s: %s of texts needs `text none` and no clone" % (m.where, m.shape.name))
        if ns.name is None:
            raise SchemaError(path + ": missing namespace")
        stem = os.path.splitext(os.path.basename(path))[0]
        if stem != ns.unit:
            raise SchemaError("%s: the file of unit %s must be named %s.schema" % (path, ns.unit, ns.unit))
        if ns.types_only:
            for what, value in (("register", ns.registers or ns.names_listed), ("tree", ns.tree), ("clone", ns.clone)):
                if value:
                    raise SchemaError("%s: %s needs a class" % (path, what))
        else:
            ns.record = record = next((st for st in ns.structs if st.name == ns.record_name), None)
            if record is None:
                raise SchemaError("%s: record %s is not declared" % (path, ns.record_name))
            if not record.is_extern:
                first = record.members[0] if record.members else None
                if first is None or first.shape.name != "hidden" or first.store != "u32" or first.elem != "scalar":
                    raise SchemaError("%s: record %s must begin with its ID word, a hidden u32" % (
                        record.where, record.name))
            if ns.names_listed and ns.registers:
                raise SchemaError("%s: register takes names or from=registry, not both" % path)
            if ns.names_listed:
                if ns.manager is not None:
                    raise SchemaError("%s: %s serves the class; the registry's data file lists no names of it" % (
                        path, ns.manager))
                if self.names is None:
                    raise SchemaError("%s: register from=registry needs the registry's data file (--names)" % path)
                self.names.assign(ns)
            elif not ns.registers:
                raise SchemaError("%s: a class needs its registered names" % path)
            elif self.names is not None and ns.manager is None:
                raise SchemaError("%s: the tuning set manager's names are kept in %s alone: "
                                  "write `register from=registry`" % (path, self.names.path))
            elif self.names is not None and self.names.rows_of(ns):
                raise SchemaError("%s: %s serves the class; %s may not list its names" % (
                    path, ns.manager, self.names.path))
        if ns.tree is not None:
            resolve_tree(ns)
        if ns.source is None:
            ns.source = ns.option("source_dir") + ns.unit

    # ----- members -------------------------------------------------------------------------

    def member(self, stack, tokens, attrs, opens, number, where):
        scope = stack[-1]
        key = tokens[0]
        if key == "check":
            self.need(tokens, 1, where, "check key=value ...")
            scope.checks.update(self.figures(attrs, where))
            return
        if key == "enum" and "accept" in attrs:
            _allow(attrs, ("accept", "message"), where, "enum")
            self.need(tokens, 2, where, "enum NAME accept=RANGES")
            en = Enum(tokens[1], _parse_ranges(attrs["accept"], where),
                      attrs.get("message", scope.qualified + "::" + tokens[1]))
            en.unit, en.owner = self.ns, scope
            scope.enums.append(en)
            return
        if scope.is_extern and key not in SCALARS:
            raise SchemaError("%s: an extern struct declares scalars only" % where)
        rule = MEMBER_LINES.get(key)
        if rule is None:
            raise SchemaError("%s: unknown member kind %s" % (where, key))
        member = rule(self, scope, tokens, attrs, opens, number, where)
        if member is None:
            return  # the line declared a type and its member itself
        scope.members.append(member)
        if opens:
            if member.elem != "struct":
                raise SchemaError("%s: only struct members open a block" % where)
            if member.shape.name != "one":
                # A list, array or optional member that defines its element type in place.
                st = StructType(member.struct, scope, number, where)
                scope.nested.append(st)
                self.unresolved = [(m, sc_) for m, sc_ in self.unresolved if m is not member]
                member.struct = st
            stack.append(member.struct)

    def value_attrs(self, member, attrs, where, allowed):
        _allow(attrs, allowed, where, "this member")
        member.text = attrs.get("text", member.text)
        if "digits" in attrs:
            member.digits = _int(attrs["digits"], where, "digits")
        if "site" in attrs:
            member.site = _int(attrs["site"], where, "site")

    def element(self, member, elem, scope, where):
        """Sets the element of `member` from its element word: a scalar storage, or `enum E` /
        `struct T` (the type name then follows)."""
        if elem in SCALARS:
            member.elem, member.store = "scalar", elem
        elif elem == "enum":
            member.elem, member.store, member.enum = "enum", "u32", member.name_of_type
        elif elem == "struct":
            member.elem, member.struct = "struct", member.name_of_type
            self.unresolved.append((member, scope))
        elif elem == "string" and member.shape.name in ("counted", "optional"):
            member.elem = "string"
        else:
            raise SchemaError("%s: unknown element %s" % (where, elem))


def _scalar_line(p, scope, tokens, attrs, opens, number, where):
    p.need(tokens, 2, where, "%s NAME" % tokens[0])
    m = Member("one", "scalar", tokens[1], number, where)
    m.store = tokens[0]
    p.value_attrs(m, attrs, where, ("text", "digits"))
    return m


def _hidden_line(p, scope, tokens, attrs, opens, number, where):
    _allow(attrs, (), where, "hidden")
    if tokens[1:2] == ["enum"]:
        # A word of an enumeration type: held as u32, never read or checked.
        p.need(tokens, 4, where, "hidden enum ENUM NAME")
        m = Member("hidden", "enum", tokens[3], number, where)
        m.enum, m.store = tokens[2], "u32"
        return m
    p.need(tokens, 3, where, "hidden SCALAR NAME")
    if tokens[1] not in SCALARS:
        raise SchemaError("%s: a hidden word is a scalar or an enum" % where)
    m = Member("hidden", "scalar", tokens[2], number, where)
    m.store = tokens[1]
    return m


def _enum_line(p, scope, tokens, attrs, opens, number, where):
    p.need(tokens, 3, where, "enum NAME ENUM")
    _allow(attrs, (), where, "enum member")
    m = Member("one", "enum", tokens[1], number, where)
    m.enum, m.store = tokens[2], "u32"
    return m


def _array_line(p, scope, tokens, attrs, opens, number, where):
    # array SCALAR name[N] | array enum ENUM name[N] | array struct TYPE name[N]; tab SCALAR name[N]
    tab = tokens[0] == "tab"
    typed = tokens[1:2] in (["enum"], ["struct"])
    p.need(tokens, 4 if typed else 3, where, "%s ELEMENT NAME[N]" % tokens[0])
    name, count = _split_array(tokens[-1], where)
    m = Member("fixed", None, name, number, where)
    m.count = count
    m.name_of_type = tokens[2] if typed else None
    if tab and typed:
        raise SchemaError("%s: a _tab table holds scalars" % where)
    p.element(m, tokens[1], scope, where)
    p.value_attrs(m, attrs, where, ("text", "digits") if m.elem == "scalar" else ())
    if not tab:
        return m
    # A _tab table: a wrapper struct holding exactly one fixed array.
    wrapper = StructType(name + "_tabStruct", scope, number, where)
    wrapper.is_tab = True
    wrapper.members.append(m)
    scope.nested.append(wrapper)
    outer = Member("one", "struct", name + "_tab", number, where)
    outer.struct = wrapper
    return outer


def _struct_line(p, scope, tokens, attrs, opens, number, where):
    if len(tokens) not in (2, 3):
        raise SchemaError("%s: expected `struct NAME [TYPE]`" % where)
    _allow(attrs, ("cascade",) if opens else (), where, "struct member")
    m = Member("one", "struct", tokens[1], number, where)
    type_name = tokens[2] if len(tokens) > 2 else tokens[1] + "Struct"
    if opens:
        st = StructType(type_name, scope, number, where)
        st.cascade = attrs.get("cascade")
        scope.nested.append(st)
        m.struct = st
    else:
        m.struct = type_name
        p.unresolved.append((m, scope))
    return m


def _list_line(p, scope, tokens, attrs, opens, number, where):
    # list SCALAR name | list enum ENUM name | list struct TYPE name; optional likewise
    shape = "counted" if tokens[0] == "list" else "optional"
    typed = tokens[1:2] in (["enum"], ["struct"])
    p.need(tokens, 4 if typed else 3, where, "%s ELEMENT NAME" % tokens[0])
    m = Member(shape, None, tokens[-1], number, where)
    m.name_of_type = tokens[2] if typed else None
    p.element(m, tokens[1], scope, where)
    p.value_attrs(m, attrs, where, (("text", "digits") if m.elem == "scalar" else ()) + ("site", "count", "id"))
    m.count_field = attrs.get("count")
    m.id_field = attrs.get("id")
    return m


def _string_line(p, scope, tokens, attrs, opens, number, where):
    p.need(tokens, 2, where, "string NAME")
    m = Member("one", "string", tokens[1], number, where)
    p.value_attrs(m, attrs, where, ("site",))
    return m


def _raw_line(p, scope, tokens, attrs, opens, number, where):
    p.need(tokens, 2, where, "raw NAME[N]")
    _allow(attrs, (), where, "raw")
    name, count = _split_array(tokens[1], where)
    m = Member("fixed", "raw", name, number, where)
    m.store, m.count = "u8", count
    return m


# Member lines: the first word and the reader of the line.
MEMBER_LINES = dict({s: _scalar_line for s in SCALARS}, hidden=_hidden_line, enum=_enum_line, array=_array_line,
                    tab=_array_line, struct=_struct_line, list=_list_line, optional=_list_line,
                    string=_string_line, raw=_raw_line)




class Tree:
    """A resolved `tree` statement: the node type, its words and lists, and the record paths."""

    def __init__(self, node, depth, type_, children, control, roots):
        self.node = node          # StructType of the node
        self.depth = depth        # Member: hidden u32 depth word
        self.type = type_         # Member: hidden u32 trigger-type word
        self.children = children  # Member: list of child nodes
        self.control = control    # (holder Member of the record, list Member in it)
        self.roots = roots        # (holder Member of the record, list Member in it)


def resolve_tree(ns):
    attrs = ns.tree
    where = attrs.get("where", ns.path)

    def fail(text):
        raise SchemaError("%s: tree: %s" % (where, text))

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
        if word.shape.name != "hidden" or word.store != "u32":
            fail(word.name + " must be a hidden u32")
    children = member(node, attrs["children"])
    if children.shape.name != "counted" or children.struct is not node:
        fail(children.name + " must be a list of " + node.qualified)
    record = ns.record

    def path(text, want):
        parts = text.split(".")
        if len(parts) != 2:
            fail("%s must name a record member and a list in it" % text)
        holder = member(record, parts[0])
        if holder.elem != "struct" or holder.shape.name != "one":
            fail(parts[0] + " must be a structure")
        lst = member(holder.struct, parts[1])
        if lst.shape.name != "counted" or not want(lst):
            fail(text + " is not a list of the expected kind")
        return holder, lst

    control = path(attrs["control"], lambda m: m.enum is not None)
    roots = path(attrs["roots"], lambda m: m.struct is node)
    ns.tree = Tree(node, depth, type_, children, control, roots)


# ----- figures computed from the schema -------------------------------------------------------

def file_bytes(st, align):
    """Bytes the structure takes in a tuning file at the given data alignment."""
    return sum(m.file_bytes(align) for m in st.members)


def _round(n, align):
    return (n + align - 1) // align * align


def member_offsets(st, align):
    offsets, pos = {}, 0
    for m in st.members:
        offsets[m.name] = pos
        pos += m.file_bytes(align)
    return offsets


def visible(st):
    """Members that text access reaches and GetInfo lists."""
    return [m for m in st.members if m.shape.visible(m)]


def figures(st):
    """Generator figures for every check key the schema can declare."""
    out = {
        "file1": file_bytes(st, 1),
        "file8": file_bytes(st, 8),
        "members": len(visible(st)),
        "info": len(visible(st)),
        "scalars": sum(1 for m in st.members if m.shape.scalar_figure(m)),
    }
    for align in (1, 8):
        for name, off in member_offsets(st, align).items():
            out["at%d.%s" % (align, name)] = off
    return out
