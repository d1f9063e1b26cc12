#!/usr/bin/env python3
"""Self-test of the schema reader and generator (run by CTest as codegen_selftest)."""

import os
import sys
import tempfile
import unittest

sys.dont_write_bytecode = True  # keep the source tree free of caches
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import gen  # noqa: E402
import schema as sc  # noqa: E402


def write(directory, name, text):
    path = os.path.join(directory, name)
    with open(path, "w", encoding="utf-8") as handle:
        handle.write(text)
    return path


BASE = """
namespace twin_1_0_0
class veldarium_twin10TypeClass record=veldarium_twin10Type version=1.0.0
register twin10_sw
struct veldarium_twin10Type {
  hidden u32 SymbolId
  u16 a
  u32 b
  tab f32 lut[3]
  string s
  check file1=26 file8=48 info=4 at8.lut_tab=16
}
"""


class SchemaTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.addCleanup(self.dir.cleanup)

    def assert_refused(self, head, bodies):
        """Each of `bodies` after `head` is a schema the reader refuses."""
        for name, body in bodies.items():
            path = write(self.dir.name, name + ".schema", head + body)
            with self.assertRaises(sc.SchemaError, msg=name):
                sc.parse(path)

    def test_figures_follow_the_slot_rules(self):
        ns = sc.parse(write(self.dir.name, "twin_1_0_0.schema", BASE))
        fig = sc.figures(ns.structs[0])
        for key, value in ns.structs[0].checks.items():
            self.assertEqual(fig[key], value, key)

    def test_derive_renames_every_occurrence_and_keeps_its_own_header(self):
        write(self.dir.name, "twin_1_0_0.schema", BASE)
        path = write(self.dir.name, "twin_1_0_1.schema",
                     "derive twin_1_0_0.schema\nrename twin10 twin11\nnamespace twin_1_0_1\n"
                     "class veldarium_twin11TypeClass record=veldarium_twin11Type version=1.0.1\n"
                     "register twin11_sw_v2\n")
        ns = sc.parse(path)
        self.assertEqual(ns.name, "twin_1_0_1")
        self.assertEqual(ns.registers, ["twin11_sw_v2"])
        self.assertEqual(ns.structs[0].name, "veldarium_twin11Type")
        self.assertEqual(len(ns.deps), 2)
        self.assertIn("veldarium_twin11TypeClass", gen.emit_source(ns))

    def test_derive_drops_and_inserts_members(self):
        write(self.dir.name, "twin_1_0_0.schema", BASE)
        ns = sc.parse(write(self.dir.name, "twin_2_0_0.schema",
                            "derive twin_1_0_0.schema\nrename twin10 twin20\nnamespace twin_2_0_0\n"
                            "class veldarium_twin20TypeClass record=veldarium_twin20Type version=2.0.0\n"
                            "register twin20_sw\n"
                            "drop veldarium_twin20Type.b\ndrop veldarium_twin20Type.lut_tab\n"
                            "insert veldarium_twin20Type.a {\n  i32 after_a\n}\n"
                            "insert veldarium_twin20Type {\n  tab f32 tail[2]\n  f32 last\n}\n"
                            "check veldarium_twin20Type file1=26 info=5\n"))
        record = ns.record
        self.assertEqual([m.name for m in record.members], ["SymbolId", "a", "after_a", "s", "tail_tab", "last"])
        self.assertEqual([st.name for st in record.nested], ["tail_tabStruct"])
        fig = sc.figures(record)
        self.assertEqual((fig["file1"], fig["info"]), (26, 5))
        bad = {
            "member": "drop veldarium_twin20Type.nothing\n",
            "struct": "insert nothing {\n  u32 x\n}\n",
            "block": "insert veldarium_twin20Type\n",
        }
        for name, tail in bad.items():
            path = write(self.dir.name, "twin_2_0_0.schema",
                         "derive twin_1_0_0.schema\nrename twin10 twin20\nnamespace twin_2_0_0\n"
                         "class veldarium_twin20TypeClass record=veldarium_twin20Type version=2.0.0\n"
                         "register twin20_sw\n" + tail)
            with self.assertRaises(sc.SchemaError, msg=name):
                sc.parse(path)

    def test_mistakes_are_reported_with_their_line(self):
        bad = {
            "kind": "struct X {\n  u33 a\n}\n",
            "type": "struct X {\n  struct a Missing\n}\n",
            "brace": "struct X {\n  u32 a\n",
            "array": "struct X {\n  tab f32 lut\n}\n",
        }
        self.assert_refused("namespace n\nclass XClass record=X version=1.0.0\nregister x\n", bad)

    def test_imports_externs_trees_and_late_checks(self):
        write(self.dir.name, "shared.types",
              "include some/header.h\n"
              "extern enum ext::kinds reader=ext::ReadEnum_kinds\n"
              "extern struct ext::range {\n  f32 start\n  f32 end\n  check sizeof=8\n}\n")
        path = write(self.dir.name, "tree_1_0_1.schema",
                     "namespace tree_1_0_1\nimport shared.types\n"
                     "class TreeTypeClass record=TreeType version=1.0.1\nregister tree_v2\n"
                     "tree node=node depth=depth type=kind children=kids control=vars.types roots=core.roots\n"
                     "struct TreeType {\n  hidden u32 SymbolId\n"
                     "  struct vars varsStruct {\n    list enum ext::kinds types\n  }\n"
                     "  struct band ext::range\n"
                     "  struct core coreStruct {\n    list struct node roots\n  }\n}\n"
                     "struct node cascade=direct {\n  hidden u32 depth\n  hidden enum ext::kinds kind\n  f32 start\n"
                     "  list struct node kids\n  check info=2\n}\n"
                     "check node file1=12\n")
        ns = sc.parse(path)
        self.assertEqual(ns.includes, ["some/header.h"])
        self.assertEqual(ns.tree.node.name, "node")
        self.assertEqual(ns.tree.roots[1].name, "roots")
        node = next(st for st in ns.structs if st.name == "node")
        self.assertEqual(node.checks, {"info": 2, "file1": 12})
        self.assertEqual(sc.figures(node)["file1"], 12)
        self.assertEqual(node.cascade, "direct")
        header, source = gen.emit_header(ns), gen.emit_source(ns)
        self.assertIn('#include "some/header.h"', header)
        self.assertNotIn("struct ext::range {", header)
        self.assertIn("static void UpdateTriggerType(TreeType::varsStruct* variables, node* node", header)
        self.assertIn("ext::ReadEnum_kinds(entry, reinterpret_cast<ext::kinds*>(value), alignment)", source)
        self.assertIn("static_assert(sizeof(ext::range) == 8", source)
        self.assertIn("constexpr TreeDesc kTree", source)
        # A hidden word of an enumeration type keeps the type and is never read.
        self.assertIn("    ext::kinds kind;", header)
        self.assertRegex(source, r'\{\d+u, offsetof\(node, kind\), 0, 1u, \d+u, kNoLink, kNoLink, Kind::Hidden, '
                                 r'Store::U32, 0, 0, TypeWord::Enum\},  // kind')

    def test_tree_and_cascade_mistakes_are_reported(self):
        head = ("namespace t\nclass XClass record=X version=1.0.0\nregister x\n"
                "struct X {\n  hidden u32 SymbolId\n  struct c cStruct {\n    list struct n roots\n  }\n}\n"
                "struct n {\n  hidden u32 d\n  u32 k\n  list struct n kids\n}\n")
        bad = {
            "word": "tree node=n depth=d type=k children=kids control=c.roots roots=c.roots\n",
            "node": "tree node=m depth=d type=k children=kids control=c.roots roots=c.roots\n",
            "cascade": "struct y cascade=sometimes {\n  u32 a\n}\n",
            "check": "check nothing file1=4\n",
        }
        self.assert_refused(head, bad)

    def test_text_none_leaves_text_access_to_the_module_base(self):
        body = ("class NoTextTypeClass record=NoTextType version=2.0.0\nregister notext\n"
                "struct NoTextType {\n  hidden u32 SymbolId\n  struct part partStruct {\n    u32 a\n  }\n}\n")
        write(self.dir.name, "none.profile", "source_dir x/\ntext none\n")
        write(self.dir.name, "full.profile", "source_dir x/\n")
        quiet = sc.parse(write(self.dir.name, "quiet.schema", "namespace quiet\nprofile none.profile\n" + body))
        full = sc.parse(write(self.dir.name, "full.schema", "namespace full\nprofile full.profile\n" + body))
        self.assertFalse(quiet.text)
        self.assertTrue(full.text)
        for ns, present in ((quiet, False), (full, True)):
            header, source = gen.emit_header(ns), gen.emit_source(ns)
            for text in ("GetValue", "SetValue", "GetInfo", "CountTextWrite"):
                self.assertEqual(text in header + source, present, (ns.name, text))
            self.assertIn("&::%s::kDesc_NoTextType, false, nullptr, %s, false};" % (
                ns.name, "true" if present else "false"), source)
        write(self.dir.name, "bad.profile", "text sometimes\n")
        with self.assertRaises(sc.SchemaError):
            sc.parse(write(self.dir.name, "bad.schema", "namespace bad\nprofile bad.profile\n" + body))

    def test_the_record_names_its_id_word(self):
        head = "namespace w\nclass WClass record=W version=1.0.0\nregister w\n"
        ns = sc.parse(write(self.dir.name, "w.schema", head + "struct W {\n  hidden u32 SymbolTableID\n  u32 a\n}\n"))
        self.assertEqual(ns.id_word, "SymbolTableID")
        header, source = gen.emit_header(ns), gen.emit_source(ns)
        self.assertIn("uint32_t& ModuleIdWord() { return SymbolTableID; }", header)
        self.assertIn("LoadModuleRecord(kModule, *this, SymbolTableID,", source)
        self.assertIn("CountTextWrite(SymbolTableID);", source)
        self.assertNotIn("SymbolId", header + source)
        # The word must open the record and be a plain hidden u32.
        bad = {
            "late": "struct W {\n  u32 a\n  hidden u32 SymbolId\n}\n",
            "wide": "struct W {\n  hidden u64 SymbolId\n}\n",
            "typed": "enum k accept=0-1\nstruct W {\n  hidden enum k SymbolId\n}\n",
            "empty": "struct W {\n}\n",
        }
        self.assert_refused(head, bad)

    def test_a_list_names_its_count_and_id_words_as_the_record_does(self):
        head = "namespace w\nclass WClass record=W version=1.0.0\nregister w\n"
        ns = sc.parse(write(self.dir.name, "w.schema", head + "struct W {\n  hidden u32 SymbolId\n"
                            "  list u32 trigger count=trigger_count id=trigger_id\n  list u32 plain\n}\n"))
        header, source = gen.emit_header(ns), gen.emit_source(ns)
        for field in ("uint32_t trigger_count;", "uint32_t trigger_id;", "uint32_t plainCount;", "uint32_t plainID;"):
            self.assertIn(field, header)
        self.assertIn("offsetof(W, trigger_count)", source)
        self.assertNotIn("triggerCount", header + source)
        self.assert_refused(head, {"scalar": "struct W {\n  hidden u32 SymbolId\n  u32 a count=a_count\n}\n"})

    def test_cascade_modes_become_structure_flags(self):
        write(self.dir.name, "plain.profile", "cascade plain\n")
        ns = sc.parse(write(self.dir.name, "c.schema",
                            "namespace c\nprofile plain.profile\nclass CClass record=C version=1.0.0\nregister c\n"
                            "struct C {\n  hidden u32 SymbolId\n  struct d dStruct cascade=direct {\n    u32 a\n  }\n"
                            "  struct s sStruct cascade=scalars {\n    u32 a\n  }\n}\n"))
        source = gen.emit_source(ns)
        self.assertIn('kDesc_C = {kRows_C, 3u, sizeof(C), kLogScalar, kListsRegisterFailed, &kUnit};', source)
        self.assertIn('kDesc_C_dStruct = {kRows_C_dStruct, 1u, sizeof(C::dStruct), kLogScalar | kLogEnum | '
                      'kLogCount | kLogLength | kLogPresence | kEnumOwnFailure, kListsRegisterFailed, &kUnit};', source)
        self.assertIn('kDesc_C_sStruct = {kRows_C_sStruct, 1u, sizeof(C::sStruct), kLogScalar | kLogEnum | '
                      'kEnumOwnFailure, kListsRegisterFailed, &kUnit};', source)

    def test_lists_and_arrays_define_their_element_type_in_place(self):
        text = ("namespace n\nclass XClass record=X version=1.0.0\nregister x\n"
                "struct X {\n  hidden u32 SymbolId\n"
                "  list struct itemStruct item {\n    u32 a\n    f32 b\n  }\n"
                "  array struct pairStruct pair[2] {\n    u32 c\n  }\n"
                "  list struct itemStruct again\n"
                "  check members=3 info=3 file1=24 file8=48\n}\n")
        ns = sc.parse(write(self.dir.name, "n.schema", text))
        record = ns.structs[0]
        item, pair, again = record.members[1:]
        self.assertEqual([t.qualified for t in record.nested], ["X::itemStruct", "X::pairStruct"])
        self.assertIs(item.struct, record.nested[0])
        self.assertIs(again.struct, item.struct)
        self.assertIs(pair.struct, record.nested[1])
        fig = sc.figures(record)
        for key, value in record.checks.items():
            self.assertEqual(fig[key], value, key)
        self.assert_refused("namespace n\nclass XClass record=X version=1.0.0\nregister x\n", {
            "list of values": "struct X {\n  hidden u32 SymbolId\n  list u32 v {\n  }\n}\n",
            "string": "struct X {\n  hidden u32 SymbolId\n  string s {\n  }\n}\n",
        })

    def test_unknown_keys_attributes_and_kinds_are_errors_with_their_file_and_line(self):
        head = "namespace s\nclass SClass record=S version=1.0.0\nregister s\n"
        record = "struct S {\n  hidden u32 SymbolId\n%s}\n"
        bad = {
            # name: (schema text, profile text or None, the line the error names)
            "profile key": (head, "cascde scalars\n", "p.profile:1"),
            "profile value": (head, "cascade sometimes\n", "p.profile:1"),
            "member attribute": (head + record % "  u32 a digit=3\n", None, "s.schema:6"),
            "text on a string": (head + record % "  string a text=\"UInt32\"\n", None, "s.schema:6"),
            "member kind": (head + record % "  u31 a\n", None, "s.schema:6"),
            "statement": (head + "klass X\n" + record % "", None, "s.schema:4"),
            "statement attribute": ("namespace s\nclass SClass record=S version=1.0.0 size=3\nregister s\n" +
                                    record % "", None, "s.schema:2"),
            "check key": (head + record % "  check fil1=3\n", None, "s.schema:6"),
            "check value": (head + record % "  check file1=many\n", None, "s.schema:6"),
            "extra words": (head + record % "  u32 a b\n", None, "s.schema:6"),
            "version": ("namespace s\nclass SClass record=S version=1.0\nregister s\n" + record % "", None,
                        "s.schema:2"),
            "struct cascade": (head + record % "  struct a aStruct cascade=some {\n  }\n", None, "s.schema"),
            "struct lists": (head + "struct T lists=alloc {\n  u32 a\n}\n" + record % "", None, "s.schema:4"),
            "profile line key": ("profile p.profile cascade=plain\n" + head + record % "", "", "s.schema:2"),
            "profile line value": ("profile p.profile unload_counts=maybe\n" + head + record % "", "", "s.schema:2"),
            "old list key": (head + record % "", "lists alloc\n", "p.profile:1"),
            "attribute twice": (head + record % "  u32 a text=\"A\" text=\"B\"\n", None, "s.schema:6"),
            "enum without accept": (head + "enum e\n" + record % "", None, "s.schema:4"),
            "tab of structures": (head + record % "  tab struct T t[2]\n", None, "s.schema:6"),
            "extern struct list": (head + "extern struct x::y {\n  list u32 a\n}\n" + record % "", None,
                                   "s.schema:5"),
            "unit and file": ("namespace s\nunit other\nclass SClass record=S version=1.0.0\nregister s\n" +
                              record % "", None, "s.schema"),
            "register without class": ("namespace s\nregister s\nstruct T {\n  u32 a\n}\n", None, "s.schema"),
            "use of a missing unit": ("namespace s\nuse nothing.schema\n", None, "s.schema:2"),
            "manager": ("namespace s\nclass SClass record=S version=1.0.0 manager=nobody\nregister s\n" +
                        record % "", None, "s.schema:2"),
            "import in an import": (head + "import i.types\n" + record % "", None, "i.types:1"),
            "module_id value": (head + record % "", "module_id high8\n", "p.profile:1"),
            "enum line": (head + "enum e accept=0-1 line=x\n" + record % "", None, "s.schema:4"),
            "texts of a list with text access": (head + record % "  list string names\n", None, "s.schema:6"),
            "optional text with text access": (head + record % "  optional string name\n", None, "s.schema:6"),
            "string of an array": (head + record % "  array string a[2]\n", None, "s.schema:6"),
        }
        write(self.dir.name, "i.types", "bogus line\n")
        for name, (text, profile, where) in bad.items():
            if profile is not None:
                write(self.dir.name, "p.profile", profile)
                text = "profile p.profile\n" + text
            path = write(self.dir.name, "s.schema", text)
            with self.assertRaises(sc.SchemaError, msg=name) as caught:
                sc.parse(path)
            self.assertIn(where, str(caught.exception), name)

    def test_types_only_units_are_used_across_namespaces(self):
        write(self.dir.name, "el.profile", "source_dir g/\nenum_reader reference\n")
        write(self.dir.name, "elems.schema",
              "namespace elemSpace\nunit elems\nprofile el.profile\nenum tone accept=0-2\n"
              "struct pair {\n  f32 start\n  f32 end\n  enum level levelEnum\n"
              "  enum levelEnum accept=0-1\n}\n")
        ns = sc.parse(write(self.dir.name, "user_1_0_0.schema",
                            "namespace user_1_0_0\nuse elems.schema\n"
                            "class UClass record=U version=1.0.0\nregister u\nclone\n"
                            "struct U {\n  hidden u32 SymbolId\n  enum t elemSpace::tone\n"
                            "  array struct elemSpace::pair ps[3]\n  list enum elemSpace::pair::levelEnum ls\n"
                            "  check file1=48 file8=96 info=3\n}\n"))
        used = ns.uses[0]
        self.assertTrue(used.types_only)
        self.assertEqual((used.name, used.unit, used.source), ("elemSpace", "elems", "g/elems"))
        self.assertIn(os.path.join(self.dir.name, "elems.schema"), ns.deps)
        fig = sc.figures(ns.record)
        self.assertEqual((fig["file1"], fig["file8"], fig["info"]), (48, 96, 3))
        header, source = gen.emit_header(used), gen.emit_source(used)
        self.assertNotIn("class ", header)
        self.assertNotIn("kRegistryRows", header + source)
        self.assertIn("bool ReadEnum_tone(ParameterFileSymbolTableEntry* entry, tone& value, unsigned char", header)
        # Descriptors bind inside the library: never exported.
        self.assertIn('[[gnu::visibility("hidden")]] extern const zub::records::StructDesc kDesc_pair;', header)
        self.assertIn('[[gnu::visibility("hidden")]] extern const zub::records::EnumDesc kEnum_pair_levelEnum;', header)
        self.assertIn("namespace elemSpace::unit_elems {", header)
        header, source = gen.emit_header(ns), gen.emit_source(ns)
        self.assertIn('#include "tuning/generated/elems.h"', header)
        self.assertIn("    elemSpace::pair ps[3];", header)
        self.assertIn("    elemSpace::pair::levelEnum* ls;", header)
        # Rows refer to other units' descriptors through the unit's link tables.
        self.assertIn("kStructLinks[] = {&::elemSpace::kDesc_pair};", source)
        self.assertIn("kEnumLinks[] = {&::elemSpace::kEnum_tone, &::elemSpace::kEnum_pair_levelEnum};", source)
        self.assertRegex(source, r"\{\d+u, offsetof\(U, ps\), 0, 3u, \d+u, 0u, kNoLink, Kind::Array, Store::None")
        self.assertRegex(source, r"1u, Kind::List, Store::U32, 0, kElemEnum, TypeWord::Enum\},  // ls")
        self.assertNotIn("struct pair {", header)
        # The copy operations of the clone switch.
        self.assertIn("virtual UClass* Clone();", header)
        self.assertIn("U* Clone() const;", header)
        self.assertIn("void CloneFrom(const U& source);", header)
        self.assertIn("CloneStructFrom(*kModule.record", source)
        registry, _, rows, figures = gen.emit_registry(sorted([ns, used], key=lambda n: (n.name, n.unit)))
        self.assertIn('{"elemSpace", nullptr, 0},', rows)
        self.assertIn('namespace user_1_0_0 { [[gnu::visibility("hidden")]] extern const zub::records::RegistryRow '
                      'kRegistryRows[1]; }', rows)
        self.assertNotIn("#include \"tuning/generated/", rows + figures)
        self.assertIn('{"elemSpace", "elems", elemSpace::unit_elems::kSchemaFigures', figures)
        self.assertNotIn("elemSpace", registry)
        self.assertNotIn("kSchemaFigures[] = {", gen.emit_source(used))
        self.assertIn("kSchemaFigures[] = {", gen.emit_figures_source(used))

    def test_cascade_modes_and_list_rules_are_table_rows(self):
        rows = {
            "lengths": "kLogScalar | kLogCount | kLogLength | kLogPresence, kListsKeepCounts",
            "counts": "kLogScalar | kLogCount, kListsKeepCounts",
            "arrays": "kLogScalar | kLogCount | kLogLength | kLogPresence | kLogArray | kArrayOwnFailure, "
                      "kListsKeepCounts",
            "direct": "kLogScalar | kLogEnum | kLogCount | kLogLength | kLogPresence | kEnumOwnFailure, "
                      "kListsKeepCounts",
        }
        write(self.dir.name, "a.profile", "null_block skip\nunload_counts keep\n")
        for mode, expected in rows.items():
            ns = sc.parse(write(self.dir.name, "m.schema",
                                "namespace m\nprofile a.profile\nstruct T cascade=%s {\n  u32 a\n}\n" % mode))
            self.assertIn("kDesc_T = {kRows_T, 1u, sizeof(T), %s, &kUnit};" % expected, gen.emit_source(ns))
        # A unit sets the list keys in which it differs from its family on its profile line; a
        # derived unit that names its profile itself does not take its base's.
        rules = {
            "profile a.profile": "kListsKeepCounts",
            "profile a.profile null_block=register empty_list=empty":
                "kListsRegisterFailed | kListsKeepCounts | kListsEmptyText",
            "profile a.profile unload_counts=clear": "0",
        }
        for line, expected in rules.items():
            write(self.dir.name, "base.schema", "namespace base\n%s\nstruct T {\n  u32 a\n}\n" % line)
            self.assertIn("sizeof(T), kLogScalar | kLogEnum | kLogCount | kLogLength | kLogPresence | "
                          "kEnumOwnFailure, %s, &kUnit};" % expected, gen.emit_source(sc.parse(
                              os.path.join(self.dir.name, "base.schema"))))
            derived = sc.parse(write(self.dir.name, "derived.schema",
                                     "derive base.schema\nnamespace derived\nprofile a.profile empty_list=empty\n"))
            self.assertIn("kListsKeepCounts | kListsEmptyText, &kUnit};", gen.emit_source(derived))

    def test_sensor_keys_whole_id_enum_lines_and_texts_of_lists(self):
        write(self.dir.name, "q.profile", "source_dir x/\ntext none\nmodule_id full\n")
        text = ("namespace v\nprofile q.profile\nclass VClass record=V version=1.0.0\nregister v\n"
                "enum E accept=0-3 line=71\nenum F accept=0-1\n"
                "struct V {\n  hidden u32 SymbolId\n  optional enum E e\n  optional string name\n"
                "  list string names\n  list enum F fs\n}\n")
        ns = sc.parse(write(self.dir.name, "v.schema", text))
        header, source = gen.emit_header(ns), gen.emit_source(ns)
        self.assertIn("&::v::kDesc_V, true, nullptr, false, true};", source)
        self.assertIn('kEnum_E = {"E", kRanges_E, 1, nullptr, kSource, 71u};', source)
        self.assertIn('kEnum_F = {"F", kRanges_F, 1, nullptr, kSource, 0u};', source)
        self.assertIn("Kind::Optional, Store::U32, 0, kElemEnum", source)
        self.assertIn("Kind::Optional, Store::None, 0, kElemString, TypeWord::String},  // name", source)
        self.assertIn("Kind::List, Store::None, 0, kElemString, TypeWord::String},  // names", source)
        for decl in ("uint32_t nameCount;", "uint32_t nameID;", "char* name;", "uint32_t namesCount;",
                     "char** names;"):
            self.assertIn(decl, header)
        # Without the keys: text access, the low 24 bits of the ID word.
        write(self.dir.name, "q2.profile", "source_dir x/\n")
        plain = sc.parse(write(self.dir.name, "v.schema", text.replace("profile q.profile", "profile q2.profile")
                               .replace("  optional string name\n  list string names\n", "")))
        self.assertIn("&::v::kDesc_V, true, nullptr, true, false};", gen.emit_source(plain))

    def test_manager_key_generates_the_registration_of_another_set_manager(self):
        text = ("namespace fd\nclass FdClass record=Fd version=3.4.0 manager=fdSetManager\nregister fdconfigdata\n"
                "struct Fd {\n  hidden u32 SymbolId\n  u32 a\n}\n")
        ns = sc.parse(write(self.dir.name, "fd.schema", text))
        self.assertIn('"fd", &kModule, "fdSetManager"},', gen.emit_source(ns))
        accessors = gen.emit_accessors_source(ns, ns.registers)
        self.assertIn('#include "tuning/registry/facedetectionsetmanager.h"', accessors)
        self.assertIn("::fd::Fd* fdSetManager::GetModule_fdconfigdata(", accessors)
        plain = sc.parse(write(self.dir.name, "fd.schema", text.replace(" manager=fdSetManager", "")))
        self.assertIn('"fd", &kModule, nullptr},', gen.emit_source(plain))
        self.assertIn("TuningSetManager::GetModule_fdconfigdata(", gen.emit_accessors_source(plain, plain.registers))

    def test_the_registry_data_file_alone_names_the_tuning_set_manager_classes(self):
        table = write(self.dir.name, "names.tsv", "# index name namespace record version\n"
                      "1\ta_sw\tns_a\tRecA\t1.0.0\n2\tb_sw\tns_b\tRecB\t1.0.0\n3\ta_alt\tns_a\tRecA\t1.0.0\n")
        names = sc.RegisteredNames(table)
        record = "struct %s {\n  hidden u32 SymbolId\n}\n"

        def schema(ns, cls, register, rec="RecA"):
            return "namespace %s\nclass %s record=%s version=1.0.0\n%s\n" % (ns, cls, rec, register) + record % rec

        ns = sc.parse(write(self.dir.name, "ns_a.schema", schema("ns_a", "RecAClass", "register from=registry")), names)
        self.assertEqual(ns.registers, ["a_sw", "a_alt"])  # the file's order
        self.assertIn(table, ns.deps)
        self.assertIn('constexpr const char* kNames[] = {"a_sw", "a_alt"};', gen.emit_source(ns))
        refused = {
            # name: (namespace, class, register line, record, with the data file, what the error says)
            "names stated beside the file": ("ns_a", "RecAClass", "register a_sw a_alt", "RecA", True,
                                             "register from=registry"),
            "names and from=registry": ("ns_a", "RecAClass", "register a_sw from=registry", "RecA", True,
                                        "from=registry alone"),
            "another source": ("ns_a", "RecAClass", "register from=elsewhere", "RecA", True, "from=registry alone"),
            "no data file": ("ns_a", "RecAClass", "register from=registry", "RecA", False, "--names"),
            "a class the file does not list": ("ns_c", "RecAClass", "register from=registry", "RecA", True,
                                               "lists no name of class"),
            "another record in a listed namespace": ("ns_a", "RecZClass", "register from=registry", "RecZ", True,
                                                     "lists no name of class"),
            "another set manager's class from the file": ("ns_a", "RecAClass manager=fdSetManager",
                                                          "register from=registry", "RecA", True, "lists no names"),
            "another set manager's class the file lists": ("ns_a", "RecAClass manager=fdSetManager", "register a_sw",
                                                           "RecA", True, "may not list"),
        }
        for name, (space, cls, register, rec, with_names, says) in refused.items():
            path = write(self.dir.name, space + ".schema", schema(space, cls, register, rec))
            with self.assertRaises(sc.SchemaError, msg=name) as caught:
                sc.parse(path, names if with_names else None)
            self.assertIn(says, str(caught.exception), name)
        path = write(self.dir.name, "ns_b.schema", schema("ns_b", "RecBClass", "register from=registry", "RecB")
                     .replace("1.0.0", "2.0.0"))
        with self.assertRaisesRegex(sc.SchemaError, "registers b_sw .row 2. at 1.0.0, the class at 2.0.0"):
            sc.parse(path, names)
        # Classes of other set managers state their names; the file lists none of them.
        other = sc.parse(write(self.dir.name, "fd.schema", schema("fd", "RecAClass manager=fdSetManager",
                                                                  "register fdconfigdata")), names)
        self.assertEqual(other.registers, ["fdconfigdata"])
        bad_files = {
            "columns": "1\ta_sw\tns_a\tRecA\n",
            "index": "2\ta_sw\tns_a\tRecA\t1.0.0\n",
            "version": "1\ta_sw\tns_a\tRecA\t1.0\n",
            "name twice": "1\ta_sw\tns_a\tRecA\t1.0.0\n2\ta_sw\tns_b\tRecB\t1.0.0\n",
        }
        for name, text in bad_files.items():
            with self.assertRaises(sc.SchemaError, msg=name):
                sc.RegisteredNames(write(self.dir.name, "bad.tsv", text))

    def test_a_registered_name_no_class_backs_fails_the_registry_lists(self):
        sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "registry"))
        import genregistry  # noqa: E402
        table = write(self.dir.name, "names.tsv", "1\ta_sw\tns_a\tRecA\t1.0.0\n2\tb_sw\tns_b\tRecB\t1.0.0\n")
        listed = "ZUB_REGISTERED_MODULE(a_sw, ns_a, RecA, RecAClass, 1, 0, 0)\n"
        out = os.path.join(self.dir.name, "out")
        for rows, status in ((listed, 1), (listed + "ZUB_REGISTERED_MODULE(b_sw, ns_b, RecB, RecBClass, 1, 0, 0)\n", 0)):
            generated = write(self.dir.name, "registrylist.inc", rows)
            self.assertEqual(genregistry.main(["--names", table, "--generated", generated, "--out", out]), status)
        with open(os.path.join(out, "tuning", "generated", "tuningaccessors.inc"), encoding="utf-8") as handle:
            self.assertIn("ZUB_TUNING_ACCESSOR(b_sw, ns_b, RecB, RecBClass)", handle.read())

    def test_outputs_are_written_only_when_their_text_changes(self):
        path = os.path.join(self.dir.name, "out", "x.h")
        self.assertTrue(gen.write_if_changed(path, "a"))
        stamp = os.stat(path).st_mtime_ns
        self.assertFalse(gen.write_if_changed(path, "a"))
        self.assertEqual(os.stat(path).st_mtime_ns, stamp)
        self.assertTrue(gen.write_if_changed(path, "b"))


if __name__ == "__main__":
    unittest.main()
