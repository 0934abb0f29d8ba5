"""xmlrpc.client and xmllint accept the encoder's XML-RPC method calls."""
import subprocess
import sys
import unittest
import xmlrpc.client

EXAMPLES = sys.argv.pop(1) if len(sys.argv) > 1 else "encode_examples"


def text(mode):
    return subprocess.run([EXAMPLES, "xmlrpc", mode], check=True, capture_output=True).stdout


def expected(lines):
    return {
        "T": 21.5,
        "N": 7,
        "S": 'a<b & "c"',
        "B": True,
        "D": xmlrpc.client.DateTime("20240102T03:04:05"),
        "pos": {"x": 1},
        "a<b": 3,
        "caf\u00e9": "\u00e9t\u00e9 'q'",
        "wide": "\u20ac \u4e2d",
        "lines": lines,
        "big": float(1 << 40),
        "neg": -0.5,
        "F": False,
        "null": "",
    }


class XmlRpcPeer(unittest.TestCase):
    def check(self, mode, lines):
        params, method = xmlrpc.client.loads(text(mode))
        self.assertEqual(method, "PutData")
        self.assertEqual(len(params), 1)
        self.assertEqual(params[0], expected(lines))
        self.assertEqual(list(params[0]), list(expected(lines)))

    def test_readable_call(self):
        # CR LF inside a text are references: untouched by line-end normalisation.
        self.check("readable", "one\r\ntwo")

    def test_compact_call(self):
        self.check("compact", "one\r\ntwo")
        self.assertNotIn(b"\r", text("compact"))
        self.assertNotIn(b"\n", text("compact"))

    def test_xmllint_accepts_both(self):
        for mode in ("readable", "compact"):
            result = subprocess.run(["xmllint", "--noout", "-"], input=text(mode),
                                    capture_output=True)
            self.assertEqual(result.returncode, 0, result.stderr.decode(errors="replace"))


if __name__ == "__main__":
    unittest.main()
