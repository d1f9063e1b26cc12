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
        ("pass default on an array", record("  u32 a[2] default=pass(1,0)")),
        ("element check on a scalar", record("  u32 a check[0]=max(1)")),
        ("element check past the end", record("  u32 a[2] check[2]=max(1)")),
        ("bitfield leaves its word", record("  reg r {\n    F 30 4\n  }")),
        ("bitfields overlap", record("  reg r {\n    F 0 4\n    G 3 2\n  }")),
        ("checked bitfield without a line", record("  reg r {\n    F 0 4 check=max(3)\n  }")),
        ("default wider than the bitfield", record("  reg r {\n    F 0 2 default=4\n  }")),
        ("registers mixed with plain fields", record("  u32 a\n  reg r {\n    F 0 2\n  }")),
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

    def test_pass_defaults_and_element_checks(self):
        _, header, sources = parse(record("  u32 a default=pass(1,0,0,0)\n  u32 b[2] default=[3,4] check[1]=max(64)"))
        self.assertIn("void SetDefaultVal_T(T_TAG* rec, uint32_t passIndex);", header)
        self.assertIn("if (passIndex < 4u) rec->a = kByPass[passIndex];", sources[0])
        self.assertIn('MaxU(ZERUR_SITE(), "r->b[1]", static_cast<uint32_t>(rec->b[1]), 64u);', sources[0])

    def test_registers_give_a_word_image_and_checks_in_line_order(self):
        _, header, sources = parse(record(
            "  struct g G {\n    reg w0 {\n      A 0 2 default=1 check=max(2) line=20\n"
            "      B 4 4 default=-1 check=signed(-1,1) line=10\n    }\n"
            "    reg w1 {\n      C 8 8 check=oneof(1,2) line=5 set=other\n    }\n  }"))
        self.assertIn("uint32_t A : 2;", header)
        self.assertIn("uint32_t : 2;", header)  # the gap before B
        self.assertIn("T_kDefaultMask[2] = {\n    0x000000F3u, 0x00000000u,", header)
        self.assertIn("T_kDefaultBits[2] = {\n    0x000000F1u, 0x00000000u,", header)
        body = header[header.index("T_kChecks"):]
        self.assertLess(body.index('"g.w0.bitfields.B"'), body.index('"r->g.w0.bitfields.A"'))
        self.assertIn("static constexpr ZeRurFieldCheckSpan g = {T_kChecks + 0, 2};", header)
        self.assertIn("static constexpr ZeRurFieldCheckSpan other = {T_kChecks + 2, 1};", header)
        self.assertNotIn("Validate_T", header)
        self.assertIn("ZeRurApplyWordDefaults(rec, T_kDefaultMask, T_kDefaultBits, T_kWords);", sources[0])

    def test_outputs_name_the_header_and_units(self):
        schema, _, _ = parse(record("  u32 a", head="record T_TAG name=T unit=T_Registers prefix=r->"))
        files = regen.outputs(schema, "/root")
        self.assertEqual([os.path.basename(f) for f in files], ["T_Record.h", "T_Registers.cpp"])


if __name__ == "__main__":
    unittest.main()
