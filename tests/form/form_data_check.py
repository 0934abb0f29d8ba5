#!/usr/bin/env python3
"""Checks the built options dialog resources with tools nobody here wrote:
Python's gzip opens FORM_DATA, xmllint reads its code part, and the parts and
FORM_NAME hold what the host expects. The control map is compared with the
settings' declaration as the C++ compiler expands it for the library.

  form_data_check.py --form-data FORM_DATA.gz --form-name FORM_NAME.bin
                     --xmllint XMLLINT --cxx CXX --source-dir SRC
"""

import argparse
import ast
import gzip
import re
import subprocess
import sys
import unittest
import xml.etree.ElementTree as ElementTree

OPTS = None

SEPARATOR = b"\r\n\r\n<=======>\r\n\r\n"


def declared_map():
    """The control map as the C++ compiler expands the settings' declaration,
    comment lines included: (map lines, form paths of the settings)."""
    program = ('#include "settings/setting_list.h"\n'
               '#define LINE(kind, property, value, path, stored) @@ path "," stored\n'
               '#define COMMENT(text) @@ text\n'
               '#define PATH(kind, property, value, path, stored) @@ path\n'
               '#define NONE(text)\n'
               'ZONTE_SETTINGS(LINE, COMMENT)\n'
               '@@@ ZONTE_SETTINGS(PATH, NONE)\n')
    result = subprocess.run([OPTS.cxx, "-E", "-P", "-x", "c++", "-I", OPTS.source_dir, "-"],
                            input=program, capture_output=True, text=True)
    if result.returncode != 0:
        raise RuntimeError(f"the compiler did not expand the settings:\n{result.stderr}")
    lines, paths = result.stdout.split("@@@")

    def texts(expanded):
        # Each piece is a run of adjacent string literals, as C joins them.
        return ["".join(ast.literal_eval(literal) for literal in re.findall(r'"[^"]*"', piece))
                for piece in expanded.split("@@")[1:]]
    return texts(lines), texts(paths)


def read(path):
    with open(path, "rb") as f:
        return f.read()


class FormNameTest(unittest.TestCase):
    def test_is_the_ten_bytes_without_terminator(self):
        self.assertEqual(read(OPTS.form_name), b"TFRMOPTION")


class FormDataTest(unittest.TestCase):
    def setUp(self):
        self.stream = read(OPTS.form_data)
        self.parts = gzip.decompress(self.stream).split(SEPARATOR)

    def test_gzip_header_has_no_time_stamp_and_no_file_name(self):
        # RFC 1952: ID1 ID2 CM FLG MTIME(4) XFL OS; FLG bit 3 is FNAME.
        self.assertEqual(self.stream[:3], b"\x1f\x8b\x08")
        self.assertEqual(self.stream[3] & 0x08, 0, "a file name is stored")
        self.assertEqual(self.stream[4:8], b"\0\0\0\0", "a time stamp is stored")

    def test_holds_three_parts(self):
        self.assertEqual(len(self.parts), 3)

    def test_second_part_is_the_form_resource_name(self):
        self.assertEqual(self.parts[1], b"TFRMOPTION")

    def test_third_part_is_the_control_map_each_line_ended_by_crlf(self):
        map_lines, _ = declared_map()
        self.assertIn("Left,Left", map_lines)
        expected = b"".join(line.encode("ascii") + b"\r\n" for line in map_lines)
        self.assertEqual(self.parts[2], expected)

    def test_code_part_is_well_formed_for_xmllint(self):
        result = subprocess.run([OPTS.xmllint, "--noout", "-"], input=self.parts[0],
                                capture_output=True)
        self.assertEqual(result.returncode, 0, result.stderr.decode(errors="replace"))

    def test_code_part_holds_the_three_procedures_of_the_form(self):
        root = ElementTree.fromstring(self.parts[0])
        names = [p.get("name") for p in root.iter("procedure")]
        self.assertEqual(names, ["FormCreate", "chkAddLeadingClick", "gbFormatChange"])

    def test_code_part_names_only_controls_of_the_form(self):
        # Every control the code touches must exist on the form, or the host's
        # script fails when the dialog opens; it touches those of the settings.
        _, paths = declared_map()
        controls = {path.split(".")[0] for path in paths if "." in path}
        self.assertIn("gbFormat", controls)
        root = ElementTree.fromstring(self.parts[0])
        procedures = {p.get("name") for p in root.iter("procedure")}
        used = {i.get("name") for i in root.iter("ident")
                if i.get("name", "").startswith(("gb", "chk", "edt"))}
        self.assertEqual(used - procedures, controls)


def main():
    global OPTS
    args = argparse.ArgumentParser()
    args.add_argument("--form-data", required=True)
    args.add_argument("--form-name", required=True)
    args.add_argument("--xmllint", required=True)
    args.add_argument("--cxx", required=True, help="the C++ compiler, to expand the settings")
    args.add_argument("--source-dir", required=True, help="src/ of the repository")
    OPTS, rest = args.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == "__main__":
    main()
