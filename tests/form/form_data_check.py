#!/usr/bin/env python3
"""Checks the built options dialog resources with tools nobody here wrote:
Python's gzip opens FORM_DATA, xmllint reads its code part, and the parts and
FORM_NAME hold what the host expects.

  form_data_check.py --form-data FORM_DATA.gz --form-name FORM_NAME.bin
                     --xmllint XMLLINT
"""

import argparse
import gzip
import subprocess
import sys
import unittest
import xml.etree.ElementTree as ElementTree

OPTS = None

SEPARATOR = b"\r\n\r\n<=======>\r\n\r\n"

CONTROL_MAP = [
    "Left,Left",
    "Top,Top",
    "Width,Width",
    "Height,Height",
    ";---short---",
    "gbFormat.ItemIndex,Format",
    "chkCompact.Checked,Compact",
    "chkAddLeading.Checked,Add leading",
    "edtAddLeading.Text,Leading",
    "chkSetItem.Checked,Set item",
    "edtItem.Text,Parser item",
    "chkSendDataSource.Checked,Send data source",
    "edtDataSource.Text,Data source",
    "edtVars.Lines,Vars",
]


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
        expected = b"".join(line.encode("ascii") + b"\r\n" for line in CONTROL_MAP)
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
        # script fails when the dialog opens.
        controls = {"gbFormat", "chkCompact", "chkAddLeading", "edtAddLeading", "chkSetItem",
                    "edtItem", "chkSendDataSource", "edtDataSource", "edtVars"}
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
    OPTS, rest = args.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == "__main__":
    main()
