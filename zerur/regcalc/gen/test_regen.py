#!/usr/bin/env python3
"""Self-test of the register-record generator: schemas it must refuse, and the shape of what it
emits for the features the C++ tests cannot see (units per version, refusals). Standard library
only; run by CTest."""

import os
import sys
import tempfile
import unittest

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import regen  # noqa: E402
import regschema as rs  # noqa: E402


def parse(text):
    with tempfile.TemporaryDirectory() as tmp:
        path = os.path.join(tmp, "T_Record.rec")
        with open(path, "w", encoding="utf-8") as handle:
            handle.write(text)
        schema = rs.parse(path)
        return schema, regen.emit_header(schema), [regen.emit_source(schema, v) for _, v in schema.units()]


def record(body, head="record T_TAG name=T prefix=r->", before=""):
    return "%s\n%s {\n%s\n}\n" % (before, head, body)


class Refusals(unittest.TestCase):
    CASES = [
        ("unknown check", record("  u32 a check=between(1,2)")),
        ("list length", record("  i32 a[3] default=[1,2]")),
        ("stated size", record("  u32 a", head="record T_TAG name=T prefix=r-> size=8")),
        ("order misses a field", record("  order a\n  u32 a check=max(1)\n  u32 b check=max(1)")),
        ("array form", record("  i32 a[4] check=max(3)")),
        ("bound outside the form", record("  u32 a check=max(-1)")),
        ("float bound in an integer form", record("  u32 a check=max(1.5)")),
        ("unknown version", record("  u32 a check@v9=max(1)", before="versions v1 v2")),
        ("two defaults of one version", record("  u32 a default=1 default@v2=2", before="versions v1 v2")),
        ("scalar 64-bit unsigned range", record("  u64 a check=range(0,5)")),
        ("signed check on an array", record("  u32 a[2] check=signed(0,2,-1,1)")),
        ("unknown table", record("  i32 a[2] default=table(NOPE)")),
        ("unclosed record", "record T_TAG name=T prefix=r-> {\n  u32 a\n"),
        ("overlapping bits", record("  reg w {\n    bits 0-3 A\n    bits 3 B\n  }")),
        ("bits beyond the word", record("  reg w {\n    bits 30-32 A\n  }")),
        ("checks on a register array", record("  reg w[2] {\n    bits 0-3 A check=max(3)\n  }")),
        ("list default on one register", record("  reg w {\n    bits 0-3 A default=[1,2]\n  }")),
        ("default wider than its bits", record("  reg w {\n    bits 0-3 A default=16\n  }")),
        ("signed bits with a max check", record("  reg w {\n    sbits 0-3 A check=max(3)\n  }")),
        ("pick without a setter argument", record("  u32 a default=pick(pass,[1,2])")),
        ("element check outside the array", record("  u32 a[2] check[2]=max(1)")),
        ("order names nothing checked", record("  order * b\n  u32 a check=max(1)\n  u32 b")),
        ("table check without its line", record("  reg w {\n    bits 0-3 A check=max(3)\n  }",
                                                 head="record T_TAG name=T prefix=r-> validator=table")),
        ("two table checks on one field", record("  reg w {\n    bits 0-3 A check=max(3) check=max(2) line=4\n  }",
                                                  head="record T_TAG name=T prefix=r-> validator=table")),
    ]

    def test_refused(self):
        for what, text in self.CASES:
            with self.subTest(what):
                with self.assertRaises(rs.SchemaError):
                    parse(text)


class Emission(unittest.TestCase):
    def test_versions_make_one_unit_each_with_their_checks(self):
        schema, header, sources = parse(record(
            "  u32 a check@v1=max(1) check@v2+=max(2) default@v3=5", before="versions v1 v2 v3"))
        self.assertEqual([u for u, _ in schema.units()], ["T_v1", "T_v2", "T_v3"])
        self.assertIn("uint32_t Validate_T_v2(const T_TAG* rec);", header)
        self.assertIn("1u);", sources[0])
        self.assertIn("2u);", sources[2])
        self.assertNotIn("rec->a = ", sources[1])  # v2 has no default for a
        self.assertIn("rec->a = 5u;", sources[2])

    def test_two_checks_keep_their_order_and_size_is_asserted(self):
        _, header, sources = parse(record("  u32 a check=even check=range(2,8)\n  u8 b\n  i64 c"))
        body = sources[0]
        self.assertLess(body.index("Even("), body.index("MinMaxU("))
        self.assertIn("static_assert(sizeof(T_TAG) == 16", header)  # i64 at offset 8 with 4-byte packing
        self.assertIn("static_assert(offsetof(T_TAG, c) == 8", header)

    def test_registers_write_their_fields_and_keep_reserved_bits(self):
        _, header, sources = parse(record(
            "  reg w {\n    bits 1-3 A default=5 check=max(6)\n    sbits 8-11 S default=-1 check=range(-4,3)\n  }\n"
            "  reg t[3] {\n    bits 0-31 V default=[1,2,3]\n  }\n  reg f {\n    bits 0-31 V default=7\n  }",
            head="record T_TAG name=T prefix=r-> size=20"))
        body = sources[0]
        self.assertIn("rec->w.u32All = (rec->w.u32All & 0xFFFFF0F1u) | 0x00000F0Au;", body)
        self.assertIn("kDefault[3] = {0x00000001u, 0x00000002u, 0x00000003u};", body)
        self.assertIn("rec->f.u32All = 0x00000007u;", body)
        self.assertIn('MaxU(ZERUR_SITE(), "r->w.bitfields.A", static_cast<uint32_t>(rec->w.bitfields.A), 6u)', body)
        self.assertIn('ZeRurValidatePackedField("w.bitfields.S", rec->w.u32All, 8, 4, -4, 3)', body)
        self.assertIn("uint32_t : 1;", header)  # the reserved bit below A
        self.assertIn("int32_t S : 4;", header)

    def test_check_table_orders_sets_and_lines(self):
        _, header, sources = parse(record(
            "  struct g G {\n    reg w0 {\n      bits 0-1 A default=1 check=max(2) line=20\n"
            "      sbits 4-7 B default=-1 check=range(-1,1) line=10\n    }\n"
            "    reg w1 {\n      bits 8-15 C check=oneof(1,2) line=5 set=other\n    }\n  }",
            head="record T_TAG name=T prefix=r-> validator=table"))
        body = header[header.index("T_kChecks"):]
        self.assertLess(body.index('"g.w0.bitfields.B"'), body.index('"r->g.w0.bitfields.A"'))
        self.assertIn("{1u, 8u, 8u, ZeRurFieldCheckKind::OneOf, 5, INT64_C(0), INT64_C(0), T_kValid0, 2u", header)
        self.assertIn("static constexpr ZeRurFieldCheckSpan g = {T_kChecks + 0, 2};", header)
        self.assertIn("static constexpr ZeRurFieldCheckSpan other = {T_kChecks + 2, 1};", header)
        self.assertNotIn("Validate_T", header + sources[0])

    def test_fragments_flags_parameters_and_order(self):
        with tempfile.TemporaryDirectory() as tmp:
            with open(os.path.join(tmp, "part.frag"), "w", encoding="utf-8") as handle:
                handle.write("  u32 {{P}}_a check=max(1)\n  ?x u32 {{P}}_x check=max(2)\n"
                             "  ?!x u32 {{P}}_nx check=max(3)\n")
            path = os.path.join(tmp, "T_Record.rec")
            with open(path, "w", encoding="utf-8") as handle:
                handle.write(record('  use "part.frag" P=one x\n  use "part.frag" P=two\n  order * one_a',
                                    head='record T_TAG name=T prefix=r-> setter=Fill validator=Check '
                                         'setargs="uint32_t pass"'))
            schema = rs.parse(path)
            self.assertEqual([f.name for f in schema.record.fields], ["one_a", "one_x", "two_a", "two_nx"])
            self.assertEqual(schema.order, ["one_x", "two_a", "two_nx", "one_a"])
            self.assertIn(os.path.join(tmp, "part.frag"), schema.deps)
            self.assertIn("void Fill(T_TAG* rec, uint32_t pass);", regen.emit_header(schema))
            self.assertIn("uint32_t Check(const T_TAG* rec);", regen.emit_header(schema))

    def test_pick_default_and_element_checks(self):
        _, _, sources = parse(record("  u32 a default=pick(pass,[5,6]) \n  u32 b[2] check[1]=max(9)",
                                     head='record T_TAG name=T prefix=r-> setargs="uint32_t pass"'))
        self.assertIn("if (pass < 2u) {", sources[0])
        self.assertIn('"r->b[1]", static_cast<uint32_t>(rec->b[1]), 9u', sources[0])

    def test_outputs_name_the_header_and_units(self):
        schema, _, _ = parse(record("  u32 a", head="record T_TAG name=T unit=T_Registers prefix=r->"))
        files = regen.outputs(schema, "/root")
        self.assertEqual([os.path.basename(f) for f in files], ["T_Record.h", "T_Registers.cpp"])


if __name__ == "__main__":
    unittest.main()
