"""Strict parsers read every text of the values that once broke them.

The values: characters XML 1.0 cannot hold, control characters, line breaks
inside texts, NaN and the infinities, and the largest doubles. Their texts
come from the encoder (encode_examples ... cases) and from the whole plug-in
through ProcessData (zonte-host with a packet file, the sent blocks delivered
to a file), in every format and both layouts. Python's json reads JSON with
no NaN or Infinity constants allowed, expat and xmlrpc.client read XML-RPC,
and CSV and the typed list are split back by their rules.
"""
import json
import math
import os
import re
import subprocess
import sys
import tempfile
import unittest
import xml.parsers.expat
import xmlrpc.client

EXAMPLES, HOST, LIBRARY = (sys.argv.pop(1) for _ in range(3)) if len(sys.argv) > 3 else (
    "encode_examples", "zonte-host", "libzonte.so")

LARGEST = 1.79769313486231e308  # the largest double's digits rounded toward zero
R = "\ufffd"


def expected(through_host):
    # zonte-host's packet files cannot write an unpaired surrogate.
    b = "\ufffe|" if through_host else "\ufffe|\ud800|"
    json_values = {
        "a": {"x": "\uffff"}, "b": b.replace("\ud800", R), "n\x02": "a\x01\x1f\x0b",
        "w": "x\x01\x08\r\n", "s": "line 1\r\nline 2", "cr": "a\rb\nc",
        "nan": None, "inf": None, "ninf": None, "max": LARGEST, "min": -LARGEST,
    }
    rpc_values = {
        "a": {"x": R}, "b": R + "|" + ("" if through_host else R + "|"), "n" + R: "a" + R * 3,
        "w": "x" + R * 2 + "\r\n", "s": "line 1\r\nline 2", "cr": "a\rb\nc",
        "nan": math.nan, "inf": math.inf, "ninf": -math.inf, "max": LARGEST, "min": -LARGEST,
    }
    return json_values, rpc_values


PACKET_FILE = (
    "a/x : text = \uffff\n"
    "b : text = \ufffe|\n"
    "n\x02 : ansi = a\\x01\\x1F\\x0B\n"
    "w : text = x\\x01\\x08\\r\\n\n"
    "s : ansi = line 1\\r\\nline 2\n"
    "cr : ansi = a\\rb\\nc\n"
    "nan : double = nan\n"
    "inf : double = inf\n"
    "ninf : single = -inf\n"
    "max : double = 1.7976931348623157e308\n"
    "min : double = -1.7976931348623157e308\n"
    "---\n")


def encoder_text(fmt, mode):
    return subprocess.run([EXAMPLES, fmt, mode, "cases"], check=True, capture_output=True).stdout


def host_text(fmt, mode):
    """The block the plug-in sent for the packet, byte for byte."""
    with tempfile.TemporaryDirectory() as folder:
        packets = os.path.join(folder, "packets.txt")
        with open(packets, "w", encoding="utf-8", newline="\n") as f:
            f.write(PACKET_FILE)
        out = os.path.join(folder, "sent.bin")
        subprocess.run([HOST, "--library", LIBRARY, "--ini", os.path.join(folder, "z.ini"),
                        "--format", fmt, "--compact", "on" if mode == "compact" else "off",
                        "--trailing", "", "--send", "on", "--sources", "COM1",
                        "--deliver", "COM1=" + out, packets],
                       check=True, capture_output=True)
        with open(out, "rb") as f:
            return f.read()


def reject_constant(name):
    raise ValueError("not JSON: " + name)


def strict_json(data):
    return json.loads(data.decode("utf-8", errors="strict"), parse_constant=reject_constant)


def expat_accepts(data):
    parser = xml.parsers.expat.ParserCreate()
    parser.Parse(data, True)  # raises ExpatError when the text is not well-formed


def same(a, b):
    if isinstance(a, float) and isinstance(b, float) and math.isnan(a) and math.isnan(b):
        return True
    if isinstance(a, dict) and isinstance(b, dict):
        return list(a) == list(b) and all(same(a[k], b[k]) for k in a)
    return type(a) is type(b) and a == b


def split_fields(line):
    """CSV fields and typed-list items: ";" outside quotes; in quotes, a
    backslash escapes a quote or a backslash, and \\xHH is a byte."""
    fields, current, quoted, i = [], bytearray(), False, 0
    while i < len(line):
        c = line[i:i + 1]
        if quoted and c == b"\\":
            nxt = line[i + 1:i + 2]
            if nxt == b"x":
                current.append(int(line[i + 2:i + 4], 16))
                i += 4
                continue
            current += nxt
            i += 2
            continue
        if c == b'"':
            quoted = not quoted
        elif c == b";" and not quoted:
            fields.append(bytes(current))
            current = bytearray()
        else:
            current += c
        i += 1
    fields.append(bytes(current))
    return [f.decode("cp1252", errors="replace") for f in fields]


def csv_fields(through_host):
    return ["?", "?|" if through_host else "?|?|"] + CSV_FIELDS


CSV_FIELDS = ["a\x01\x1f\x0b", "x\x01\x08\r\n", "line 1\r\nline 2", "a\rb\nc",
              "NAN", "INF", "-INF", "1.79769313486231E308", "-1.79769313486231E308"]


class Validity(unittest.TestCase):
    def check_json(self, data, through_host):
        for mode in ("compact", "readable"):
            value = strict_json(data(mode))
            self.assertTrue(same(value, expected(through_host)[0]), (mode, value))

    def check_xmlrpc(self, data, through_host):
        for mode in ("compact", "readable"):
            text = data(mode)
            expat_accepts(text)
            params, method = xmlrpc.client.loads(text)
            self.assertEqual(method, "PutData")
            self.assertTrue(same(params[0], expected(through_host)[1]), (mode, params[0]))
            if mode == "compact":
                self.assertNotIn(b"\r", text)
                self.assertNotIn(b"\n", text)
            else:
                # Every line break is one of the layout's.
                self.assertTrue(all(b"\r" not in l and b"\n" not in l for l in text.split(b"\r\n")))

    def check_csv(self, data, through_host):
        text = data("compact")
        self.assertNotIn(b"\r", text)
        self.assertNotIn(b"\n", text)
        fields = split_fields(text)
        self.assertEqual(fields, csv_fields(through_host))
        for number in fields[-2:]:
            self.assertTrue(math.isfinite(float(number)))

    def check_typed_list(self, data, through_host):
        items = split_fields(data("compact"))
        values = [re.match(r"^[^\[]*\[\d+\]=(.*)$", item, re.S).group(1) for item in items]
        self.assertEqual(values, csv_fields(through_host))

    def test_encoder(self):
        self.check_json(lambda mode: encoder_text("json", mode), False)
        self.check_xmlrpc(lambda mode: encoder_text("xmlrpc", mode), False)
        self.check_csv(lambda mode: encoder_text("csv", mode), False)
        self.check_typed_list(lambda mode: encoder_text("proprietary", mode), False)

    def test_through_process_data(self):
        self.check_json(lambda mode: host_text("json", mode), True)
        self.check_xmlrpc(lambda mode: host_text("xmlrpc", mode), True)
        self.check_csv(lambda mode: host_text("csv", mode), True)
        self.check_typed_list(lambda mode: host_text("proprietary", mode), True)


if __name__ == "__main__":
    unittest.main()
