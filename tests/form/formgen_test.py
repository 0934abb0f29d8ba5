#!/usr/bin/env python3
"""The form tool's own pieces: value encodings in the binary form stream,
errors in the text form, the same gzip bytes on every run, the SVG preview.

  formgen_test.py --formgen tools/formgen.py --form resources/options_form.txt
"""

import argparse
import gzip
import importlib.util
import os
import struct
import sys
import tempfile
import time
import unittest
import xml.etree.ElementTree as ElementTree
from unittest import mock

OPTS = None
formgen = None


def load_formgen(path):
    loader_info = importlib.util.spec_from_file_location("formgen", path)
    module = importlib.util.module_from_spec(loader_info)
    loader_info.loader.exec_module(module)
    return module


def value_of(text):
    """The stream bytes of one property value written in the text form."""
    root = formgen.parse_form(f"object A: TA\n  P = {text}\nend\n")
    stream = formgen.form_stream(root)
    head = b"TPF0\x02TA\x01A\x01P"
    assert stream.startswith(head) and stream.endswith(b"\0\0"), stream
    return stream[len(head):-2]


class ValueEncodingTest(unittest.TestCase):
    CASES = [
        # Integers take the smallest of int8, int16, int32 (type bytes 2, 3, 4).
        ("0", b"\x02\x00"),
        ("-128", b"\x02\x80"),
        ("127", b"\x02\x7f"),
        ("128", b"\x03\x80\x00"),
        ("-129", b"\x03\x7f\xff"),
        ("-32768", b"\x03\x00\x80"),
        ("32768", b"\x04\x00\x80\x00\x00"),
        ("-32769", b"\x04\xff\x7f\xff\xff"),
        ("2147483647", b"\x04\xff\xff\xff\x7f"),
        # Strings: short ANSI (6), long ANSI (12), wide (18) when not ANSI.
        ("''", b"\x06\x00"),
        ("'it''s'", b"\x06\x04it's"),
        ("'a'#13#10'b'", b"\x06\x04a\r\nb"),
        ("'Gr\u00f6\u00dfe'", b"\x06\x05Gr\xf6\xdfe"),
        ("'\u20ac'", b"\x06\x01\x80"),
        ("'" + "x" * 255 + "'", b"\x06\xff" + b"x" * 255),
        ("'" + "x" * 256 + "'", b"\x0c\x00\x01\x00\x00" + b"x" * 256),
        ("'\u03c0!'", b"\x12\x02\x00\x00\x00\xc0\x03!\x00"),
        # Identifiers (7), Booleans (8, 9), nil (13).
        ("clBtnFace", b"\x07\x09clBtnFace"),
        ("True", b"\x09"),
        ("False", b"\x08"),
        ("nil", b"\x0d"),
        # Sets (11): members in the order written, ended by an empty name.
        ("[]", b"\x0b\x00"),
        ("[akLeft, akTop]", b"\x0b\x06akLeft\x05akTop\x00"),
        # Lists (1) ended by a null (0).
        ("('A' 300)", b"\x01\x06\x01A\x03\x2c\x01\x00"),
    ]

    def test_value_bytes(self):
        for text, expected in self.CASES:
            with self.subTest(value=text[:20]):
                self.assertEqual(value_of(text), expected)

    def test_objects_nest_with_their_terminators(self):
        root = formgen.parse_form(
            "object F: TF\n  Tag = 1\n  object C: TC\n  end\n  object D: TD\n    X = 2\n  end\nend\n")
        self.assertEqual(
            formgen.form_stream(root),
            b"TPF0" + b"\x02TF\x01F" + b"\x03Tag\x02\x01" + b"\0"
            + b"\x02TC\x01C" + b"\0" + b"\0"
            + b"\x02TD\x01D" + b"\x01X\x02\x02" + b"\0" + b"\0"
            + b"\0")


class TextFormErrorTest(unittest.TestCase):
    CASES = [
        ("object F: TF\n  Left 3\nend\n", "line 2"),
        ("object F: TF\n  object C: TC\n  end\n  Tag = 1\nend\n", "line 4"),
        ("object F: TF\n  Caption = 'open\nend\n", "line 2"),
        ("object F: TF\n  Tag = 1\n", "line 3"),
        ("object F: TF\nend\nobject G: TG\nend\n", "line 3"),
        ("object F: TF\n  Anchors = [akLeft akTop]\nend\n", "line 2"),
    ]

    def test_errors_name_the_line(self):
        for text, where in self.CASES:
            with self.subTest(text=text):
                with self.assertRaises(formgen.FormError) as caught:
                    formgen.form_stream(formgen.parse_form(text))
                self.assertIn(where, str(caught.exception))

    def test_names_longer_than_a_short_string_are_refused(self):
        root = formgen.parse_form(f"object F: TF\n  {'P' * 256} = 1\nend\n")
        with self.assertRaises(formgen.FormError):
            formgen.form_stream(root)


class ResourcesCommandTest(unittest.TestCase):
    def build(self, out_dir):
        here = os.path.dirname(OPTS.form)
        status = formgen.main(["resources", "--form", OPTS.form,
                               "--code", os.path.join(here, "options_form_code.xml"),
                               "--settings", os.path.join(here, "..", "src", "settings",
                                                          "setting_list.h"),
                               "--out-dir", out_dir])
        self.assertEqual(status, 0)
        names = sorted(os.listdir(out_dir))
        self.assertEqual(names, ["FORM_DATA.gz", "FORM_NAME.bin", "TFRMOPTION.bin"])
        result = {}
        for name in names:
            with open(os.path.join(out_dir, name), "rb") as f:
                result[name] = f.read()
        return result

    def test_builds_at_different_times_give_the_same_bytes(self):
        with tempfile.TemporaryDirectory() as first, tempfile.TemporaryDirectory() as second:
            before = self.build(first)
            # A clock a day later must not show in any output.
            later = time.time() + 86400
            with mock.patch("time.time", return_value=later):
                after = self.build(second)
        self.assertEqual(before, after)
        self.assertEqual(gzip.decompress(before["FORM_DATA.gz"]).count(b"<=======>"), 2)

    def test_cpp_table_refuses_a_version_beyond_16_bits(self):
        with tempfile.TemporaryDirectory() as out_dir:
            status = formgen.main(["cpp", "--version", "5.0.70000.1",
                                   "--output", os.path.join(out_dir, "t.cpp"),
                                   "FORM_NAME=" + OPTS.form])
            self.assertEqual(status, 1)
            self.assertFalse(os.path.exists(os.path.join(out_dir, "t.cpp")))


class SettingsDeclarationTest(unittest.TestCase):
    FORM = ("object F: TF\n  Left = 5\n  object chkA: TC\n    Checked = True\n  end\n"
            "  object edtA: TE\n    Text = '#0D'\n  end\n  object chkB: TC\n  end\n"
            "  object edtV: TM\n  end\nend\n")
    GOOD = [
        'SETTING(Integer, Left, 5, "Left", "Left")',
        'COMMENT(";---short---")',
        'SETTING(Boolean, chkA_Checked, true, "chkA.Checked", "A on")',
        'SETTING(Text, edtA_Text, "#0D", "edtA.Text", "A text")',
        '/* a comment */',
        'SETTING(Boolean, chkB_Checked, false, "chkB.Checked", "B on")',
        'SETTING(Lines, edtV_Lines, {}, "edtV.Lines", "Vars")',
    ]

    @staticmethod
    def header(lines):
        return ("// top\n#pragma once\n#define ZONTE_SETTINGS(SETTING, COMMENT) \\\n"
                + " \\\n".join("  " + line for line in lines) + "\n// after\n")

    def test_map_lines_in_order_and_defaults_match_the_form(self):
        settings, map_lines = formgen.read_settings(self.header(self.GOOD))
        self.assertEqual(map_lines, ["Left,Left", ";---short---", "chkA.Checked,A on",
                                     "edtA.Text,A text", "chkB.Checked,B on", "edtV.Lines,Vars"])
        self.assertEqual([s.default for s in settings], [5, True, "#0D", False, []])
        formgen.check_setting_defaults(formgen.parse_form(self.FORM), settings)

    def test_a_default_that_is_not_the_forms_is_refused(self):
        cases = [
            (2, 'SETTING(Boolean, chkA_Checked, false, "chkA.Checked", "A on")', "chkA_Checked"),
            (3, 'SETTING(Text, edtA_Text, "#0A", "edtA.Text", "A text")', "edtA_Text"),
            (5, 'SETTING(Boolean, chkB_Checked, true, "chkB.Checked", "B on")', "chkB_Checked"),
            (0, 'SETTING(Integer, Left, 6, "Left", "Left")', "Left"),
            (0, 'SETTING(Integer, Top, 0, "Top", "Top")', "does not give Top"),
            (2, 'SETTING(Boolean, chkC_Checked, true, "chkC.Checked", "C")', "no control chkC"),
        ]
        root = formgen.parse_form(self.FORM)
        for row, line, message in cases:
            with self.subTest(line=line):
                lines = list(self.GOOD)
                lines[row] = line
                settings, _ = formgen.read_settings(self.header(lines))
                with self.assertRaises(formgen.FormError) as caught:
                    formgen.check_setting_defaults(root, settings)
                self.assertIn(message, str(caught.exception))

    def test_lines_it_cannot_read_are_refused(self):
        for line in ['SETTING(Boolean, chkA_Checked, yes, "chkA.Checked", "A on")',
                     'SETTING(Boolean, chkA_Enabled, true, "chkA.Checked", "A on")',
                     'SETTING(Float, F, 1.5, "F", "F")',
                     'SETTING(Text, T, "a\\"b", "T", "T")',
                     'X(Integer, Left, 5, "Left", "Left")']:
            with self.subTest(line=line):
                with self.assertRaises(formgen.FormError):
                    formgen.read_settings(self.header([self.GOOD[0], line]))

    def test_the_products_declaration_matches_the_products_form(self):
        here = os.path.dirname(OPTS.form)
        with open(os.path.join(here, "..", "src", "settings", "setting_list.h")) as f:
            settings, map_lines = formgen.read_settings(f.read())
        with open(OPTS.form, encoding="utf-8") as f:
            formgen.check_setting_defaults(formgen.parse_form(f.read()), settings)
        self.assertEqual([line for line in map_lines if not line.startswith(";")],
                         [f"{setting.path},{setting.stored}" for setting in settings])
        self.assertEqual(map_lines[4], ";---short---")


class SvgPreviewTest(unittest.TestCase):
    def test_shows_captions_first_item_and_check_marks(self):
        with open(OPTS.form, encoding="utf-8") as f:
            root = formgen.parse_form(f.read())
        svg = ElementTree.fromstring(formgen.form_svg(root))
        ns = "{http://www.w3.org/2000/svg}"
        texts = [t.text for t in svg.iter(ns + "text")]
        for caption in ["Format", "JSON", "Compact", "Add trailing newline characters",
                        "Assign result to parser item", "Send to another data source (ex. COM1)",
                        "#0D#0A", "FULL_DATA_PACKET", "COM1", "Encode variables (one per line)",
                        "You may assign a new name like: OldName->NewName"]:
            self.assertIn(caption, texts)
        self.assertNotIn("XML-RPC", texts)
        # Three of the four check boxes are on.
        self.assertEqual(len(list(svg.iter(ns + "path"))) - 1, 3)  # minus the drop-down arrow
        self.assertEqual(svg.get("width"), "478")
        self.assertEqual(svg.get("height"), "427")

    def test_draws_the_buttons_a_panel_hint_names_side_by_side(self):
        form = ("object F: TForm\n  Width = 300\n  Height = 100\n"
                "  object P: TPanel\n    Left = 10\n    Top = 20\n    Width = 250\n"
                "    Height = 45\n    Hint = 'OkCancel'\n  end\nend\n")
        svg = ElementTree.fromstring(formgen.form_svg(formgen.parse_form(form)))
        ns = "{http://www.w3.org/2000/svg}"
        boxes = [(float(r.get("x")), float(r.get("y")), float(r.get("width")),
                  float(r.get("height"))) for r in svg.iter(ns + "rect")
                 if r.get("fill") == "#d4d0c8" and r.get("stroke") == "#404040"][1:]  # not the form
        self.assertEqual(len(boxes), 2)
        # Inside the panel (its client area starts at the frame and caption),
        # right-aligned, apart, each with its caption in its middle.
        panel_x, panel_y = formgen.FRAME + 10, formgen.CAPTION + formgen.FRAME + 20
        (x1, y1, w1, h1), (x2, y2, w2, h2) = boxes
        self.assertLess(x1 + w1, x2)
        self.assertGreaterEqual(x1, panel_x)
        self.assertLessEqual(x2 + w2, panel_x + 250)
        self.assertGreater(x2 + w2, panel_x + 250 - formgen.BUTTON_GAP - 1)
        for y, h in [(y1, h1), (y2, h2)]:
            self.assertGreaterEqual(y, panel_y)
            self.assertLessEqual(y + h, panel_y + 45)
        captions = {t.text: float(t.get("x")) for t in svg.iter(ns + "text")}
        self.assertNotIn("OkCancel", captions)
        self.assertTrue(x1 < captions["OK"] < x1 + w1)
        self.assertTrue(x2 < captions["Cancel"] < x2 + w2)


def main():
    global OPTS, formgen
    args = argparse.ArgumentParser()
    args.add_argument("--formgen", required=True)
    args.add_argument("--form", required=True)
    OPTS, rest = args.parse_known_args()
    formgen = load_formgen(OPTS.formgen)
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == "__main__":
    main()
