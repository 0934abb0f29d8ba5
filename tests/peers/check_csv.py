"""Python's csv reader splits the encoder's CSV line into the expected fields."""
import csv
import io
import subprocess
import sys
import unittest

EXAMPLES = sys.argv.pop(1) if len(sys.argv) > 1 else "encode_examples"


def text(fmt):
    out = subprocess.run([EXAMPLES, fmt], check=True, capture_output=True).stdout
    return out.decode("cp1252")


class CsvPeer(unittest.TestCase):
    def test_example_line(self):
        line = text("csv")
        self.assertEqual(line, '21.5;7;"a\\"b\\\\c\\x09";TRUE;2024-01-02 03:04:05;*NULL*;#{1.5,2}')
        rows = list(csv.reader(io.StringIO(line), delimiter=";", quotechar='"', escapechar="\\"))
        # The reader knows no \xHH notation: it keeps the x and the digits.
        self.assertEqual(rows, [["21.5", "7", 'a"b\\cx09', "TRUE", "2024-01-02 03:04:05",
                                 "*NULL*", "#{1.5,2}"]])

    def test_proprietary_items(self):
        items = text("proprietary").split(";")
        self.assertEqual(items, ["T[5]=21.5", "N[3]=7", 'S[8]="a\\"b\\\\c\\x09"', "B[11]=TRUE",
                                 "D[7]=2024-01-02 03:04:05", "E[1]=*NULL*", "R[8197]=#{1.5,2}"])


if __name__ == "__main__":
    unittest.main()
