#!/usr/bin/env python3
"""Reads a binary form stream with Free Pascal's own reader (Classes.
ObjectBinaryToText) and compares the text it prints with the expected text:
a file of it, or the form text the stream was made from, which reads back as
it stands but for its comments and the layout of a list's closing ")".

  form_text_check.py --fpc FPC --reader form_to_text.pas --work-dir DIR
                     --stream STREAM.bin (--expected EXPECTED.txt | --form FORM.txt)
"""

import argparse
import difflib
import os
import subprocess
import sys
import tempfile


def build_reader(fpc, source, out_dir):
    result = subprocess.run([fpc, "-v0", "-FE" + out_dir, "-FU" + out_dir, source],
                            capture_output=True, text=True)
    program = os.path.join(out_dir, os.path.splitext(os.path.basename(source))[0])
    if result.returncode != 0 or not os.path.exists(program):
        sys.exit(f"fpc failed:\n{result.stdout}{result.stderr}")
    return program


def as_read_back(form_text):
    """The lines of a form text as the reader prints the form: without the "//"
    comment lines, and the ")" that ends a list on a line of its own at the
    indentation of the list's property."""
    lines, list_indent = [], None
    for line in form_text.splitlines():
        if line.lstrip().startswith("//"):
            continue
        if list_indent is None and line.rstrip().endswith("= ("):
            list_indent = line[:len(line) - len(line.lstrip())]
        elif list_indent is not None and line.rstrip().endswith(")"):
            lines.append(line.rstrip()[:-1])
            line, list_indent = list_indent + ")", None
        lines.append(line)
    return lines


def main():
    args = argparse.ArgumentParser()
    args.add_argument("--fpc", required=True)
    args.add_argument("--reader", required=True)
    args.add_argument("--work-dir", required=True)
    args.add_argument("--stream", required=True)
    expected = args.add_mutually_exclusive_group(required=True)
    expected.add_argument("--expected")
    expected.add_argument("--form")
    opts = args.parse_args()

    with open(opts.stream, "rb") as f:
        if f.read(4) != b"TPF0":
            sys.exit(f"{opts.stream} does not start with the signature TPF0")
    os.makedirs(opts.work_dir, exist_ok=True)
    # Several tests may build the reader at once: each gets its own folder.
    with tempfile.TemporaryDirectory(dir=opts.work_dir, prefix="reader-") as out_dir:
        program = build_reader(opts.fpc, opts.reader, out_dir)
        text_file = os.path.join(out_dir, "form.txt")
        result = subprocess.run([program, opts.stream, text_file], capture_output=True, text=True)
        if result.returncode != 0:
            sys.exit(f"the reader rejected the stream:\n{result.stdout}{result.stderr}")
        with open(text_file, encoding="latin-1") as f:
            actual = f.read().splitlines()
    with open(opts.expected or opts.form, encoding="utf-8") as f:
        expected = f.read().splitlines() if opts.expected else as_read_back(f.read())
    if actual != expected:
        sys.stdout.writelines(line + "\n" for line in difflib.unified_diff(
            expected, actual, "expected", "read back", lineterm=""))
        sys.exit(1)
    print(f"{opts.stream}: {len(actual)} lines as expected")


if __name__ == "__main__":
    main()
