"""Python's json module parses the encoder's compact and readable JSON texts."""
import json
import subprocess
import sys
import unittest

EXAMPLES = sys.argv.pop(1) if len(sys.argv) > 1 else "encode_examples"

EXPECTED = {
    "T": 21.5,
    "N": 7,
    "S": 'He said "hi"/ok',
    "B": True,
    "D": "2024-01-02T03:04:05.678Z",
    "pos": {"x": 1, "y": 2},
    "ctl": "tab\there\x01\r\n\\",
    "caf\u00e9": "\u00e9t\u00e9",
    "wide": "\u20ac \u4e2d \U0001F600",
    "big": 1 << 40,
    "ubig": 18446744073709551615,
    "f": 0.100000001490116,
    "e": 1e20,
    "null": "",
}


def text(mode):
    return subprocess.run([EXAMPLES, "json", mode], check=True, capture_output=True).stdout


class JsonPeer(unittest.TestCase):
    def test_both_texts_parse_to_the_expected_object(self):
        compact = json.loads(text("compact").decode("utf-8"))
        readable = json.loads(text("readable").decode("utf-8"))
        self.assertEqual(compact, EXPECTED)
        self.assertEqual(readable, compact)
        self.assertIsInstance(compact["N"], int)
        self.assertIsInstance(compact["ubig"], int)

    def test_member_order_is_kept(self):
        pairs = json.loads(text("compact").decode("utf-8"), object_pairs_hook=lambda p: p)
        self.assertEqual([name for name, _ in pairs], list(EXPECTED))

    def test_layout(self):
        compact = text("compact")
        self.assertNotIn(b"\n", compact)
        self.assertNotIn(b": ", compact)
        readable = text("readable")
        self.assertFalse(readable.endswith(b"\r\n"))
        lines = readable.split(b"\r\n")
        self.assertNotIn(b"\n", b"".join(lines))
        self.assertEqual(lines[0], b"{")
        self.assertEqual(lines[1], b'  "T":21.5,')
        self.assertIn(b'    "x":1,', lines)
        self.assertEqual(lines[-1], b"}")


if __name__ == "__main__":
    unittest.main()
