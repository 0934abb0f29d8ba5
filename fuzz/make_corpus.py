#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets (fuzz/corpus/<target>/) from
samples/ and the cases of the unit tests. The seeds are kept in the
repository, beside a few inputs that fuzzing found worth keeping; run this
again after changing it, from any folder."""
import importlib.util
import pathlib

ROOT = pathlib.Path(__file__).resolve().parent.parent
CORPUS = ROOT / "fuzz" / "corpus"
SAMPLES = ROOT / "samples"


def control_map():
    """The control map as formgen reads it from the settings' declaration."""
    found = importlib.util.spec_from_file_location("formgen", ROOT / "tools" / "formgen.py")
    formgen = importlib.util.module_from_spec(found)
    found.loader.exec_module(formgen)
    text = (ROOT / "src" / "settings" / "setting_list.h").read_text(encoding="utf-8")
    return formgen.read_settings(text)[1]


def sample(name):
    return (SAMPLES / name).read_bytes()


def str_data_line(line, key, version):
    data = line.encode("cp1252").decode("cp1252").encode("utf-8")
    key_bytes = key.encode("utf-8") if version >= 2 else key.encode("cp1252")
    out = bytearray()
    for i, b in enumerate(data):
        if key_bytes:
            b ^= key_bytes[i % len(key_bytes)]
        out.append(b)
    if version == 0:
        return bytes(out)
    return out.hex().encode()


def str_data(lines, key, version, ini=False, prefix=False):
    flags = version | (4 if ini else 0) | (8 if prefix else 0)
    head = bytes([flags, len(key)]) + key.encode()
    return head + b"\n".join(str_data_line(l, key, version) for l in lines)


def seeds():
    ini_fixture = (b"[Common]\r\nLeft=10\r\nTop=0x10\r\nWidth=$20\r\nHeight=-1\r\nFormat=1\r\n"
                   b"Compact=True\r\nAdd leading=False\r\nLeading=%23%0D\r\nSet item=True\r\n"
                   b"Parser item=OUT\r\nSend data source=False\r\nData source=COM1\r\n"
                   b"Vars=V1%0D%0AV2%0D%0A\r\n")
    yield "ini_file", "json.ini", b"\x00" + sample("json.ini")
    yield "ini_file", "fixture.ini", b"\x01" + ini_fixture
    yield "ini_file", "odd.ini", (b"\x02\xef\xbb\xbf; comment\r\npre=amble\r\n[ Cfg7.Common ]\r\n"
                                  b"  Key = value  \r\n=no key\r\n[cfg7.common]\r\nkey=second\r\n"
                                  b"[open\nA=1\r\r\n[a]b]\nx=y")

    for name, text in [("blanks", b"  a"), ("inner", b"a  b"), ("percent", b"50%"),
                       ("plus", b"a+b"), ("lines", b"V1\r\nV2\r\n"), ("codes", b"#0D#0A"),
                       ("high", b"\xe9\x80\xff"), ("stored", b"%E9%C3%A9++a%%%2B%G1%"),
                       ("trailing", b"a ")]:
        yield "setting_text", name, text

    lines = control_map()
    yield "str_data", "map", str_data(lines, "", 2)
    yield "str_data", "map-keyed-ini", str_data(lines, "k\xe9y", 2, ini=True)
    yield "str_data", "map-v1-prefix", str_data(lines, "key", 1, ini=True, prefix=True)
    yield "str_data", "map-v0", str_data(lines[:6], "", 0)
    yield "str_data", "odd", b"\x02\x00" + b"4c6566742c4c656674\n4c65667\nzz4c\n" + \
        str_data_line("Sub\\Deep\\\\Val;c", "", 2) + b"\n" + str_data_line("*x,\\Top", "", 2)

    lng = sample("zonte.lng")
    head = b"[Languages]\n$EN = English\n$DE = Deutsch\nDefault = DE\n\n"
    yield "language_file", "sample", b"\x00" + lng
    yield "language_file", "default", b"\x02" + lng
    yield "language_file", "saveuntr", b"\x00//saveuntr\n" + head + b"EN:>Save\nDE:>Speichern\n\n"
    yield "language_file", "saveunused", (b"\x01//saveunused\n//fileappend\n" + head +
                                          b"EN:>Save\nDE:>Speichern\n\nEN:>Open\nDE:>Oeffnen\n\n")
    yield "language_file", "saveuntrobj", b"\x04//saveuntrobj\n//filerewrite\n" + head + b"EN:>A\nDE:>B\n\n"
    yield "language_file", "directives", (
        b"\x00[Languages]\r\n$EN = English\r\n$DE = Deutsch\r\nDefault = DE\r\nCharset=windows-1251\r\n"
        b"BiDiMode=righttoleft\r\nLocale=0x0407\r\n//saveall\r\n\r\n"
        b"EN:>&Save\r\nDE:>&Speichern\r\n\r\nEN:>Line%0D%0ABreak\r\nDE:>Zeile%0D%0A\xe4\r\n\r\n"
        b"EN:>a && b\r\nDE:>c && d\r\n\r\n")
    yield "language_file", "utf8", (b"\x06" + head.replace(b"\n\n", b"\nEncoding=utf-8\n\n") +
                                     "EN:>Save\nDE:>Spéichern\n\nEN:>Last\nDE:>Letzte\n".encode())

    lines = [b"Temp", b"Temp->T", b"Temp -> T -> Integer", b"Temp->->float", b"Temp->T->int",
             b"->T", b"a->b->integer->x", b"  X->Y->STRING  ", b"d->e->date", b"b->->Boolean"]
    yield "export_variable", "table", b"\x00" + b"\n".join(lines)
    yield "export_variable", "crlf", b"\x00Temp->T->float\r\n\r\n->\r\n-->>->"

    for name, text in [("plain", b"12.5"), ("hex", b"&H7F"), ("octal", b"&o17"),
                       ("grouped", b" (1,234.5) "), ("exponent", b"-1e308"), ("trailing-sign", b"12-"),
                       ("date", b"2024-01-02 03:04:05"), ("date-local", b"1/2/2024 3:04 PM"),
                       ("bool", b"True"), ("big", b"18446744073709551616"), ("half", b"2.5")]:
        yield "ole_conversion", name, b"\x00" + text
    yield "ole_conversion", "wide", b"\x02" + "-42.25".encode("utf-16-le")
    yield "ole_conversion", "r8", b"\x01\x0d" + bytes(8) + bytes.fromhex("9a9999999999b93f")
    yield "ole_conversion", "i8-byref", b"\x03\x06" + bytes(8) + (2**53 + 1).to_bytes(8, "little")
    yield "ole_conversion", "decimal", b"\x01\x11" + bytes.fromhex("0e00020000000000d204000000000000")
    yield "ole_conversion", "bool", b"\x01\x10" + bytes(8) + b"\xff\xff" + bytes(6)

    yield "char_codes", "crlf", b"\x00#0D#0A"
    yield "char_codes", "cases", b"\x02##41#4#ZZ#41##0d#0a#"
    yield "char_codes", "other-mark", b"\x01;;3B;;x;0"

    packets = sample("packets.txt")
    for ini in ["json.ini", "json-readable.ini", "xmlrpc.ini", "xmlrpc-readable.ini", "csv.ini",
                "proprietary.ini"]:
        yield "pipeline", ini.replace(".ini", ""), b"\x02" + sample(ini) + b"\n====\n" + packets
    yield "pipeline", "translated", b"\x00" + sample("json.ini") + b"\n====\n" + packets + \
        b"\n====\n" + lng
    vars_ini = sample("csv.ini").replace(
        b"Vars=", b"Vars=T->Temp->integer%0D%0ALabel->->float%0D%0AWhen->W->string%0D%0A")
    vars_ini = vars_ini.replace(b"Send data source=False", b"Send data source=True")
    vars_ini = vars_ini.replace(b"Data source=COM1", b"Data source=COM1;;COM2")
    yield "pipeline", "vars-and-sources", b"\x04" + vars_ini + b"\n====\n" + packets

    # Output validity: a flags byte (format 0 JSON, 1 XML-RPC, 2 CSV, 3 typed
    # list; 4 compact), then values: type, name, value.
    def value(type_code, name, payload):
        return bytes([type_code, len(name)]) + name + payload

    def wide(text):
        units = text.encode("utf-16-le", "surrogatepass")
        return bytes([len(units) // 2]) + units

    def ansi(data):
        return bytes([len(data)]) + data

    def double(bits):
        return bits.to_bytes(8, "little")

    # The texts strict peers once rejected, one seed per case.
    yield "output_validity", "xmlrpc-fffe-ffff", b"\x01" + value(14, b"a/x", wide("\uffff")) + \
        value(14, b"w", wide("\ufffe\uffff\ud800x"))
    yield "output_validity", "xmlrpc-control", b"\x05" + value(15, b"n\x02", ansi(b"a\x01\x1f\x0bb"))
    yield "output_validity", "xmlrpc-line-breaks", b"\x05" + \
        value(15, b"s", ansi(b"line 1\r\nline 2")) + value(14, b"cr\r", wide("a\rb\nc"))
    yield "output_validity", "xmlrpc-line-breaks-readable", b"\x01" + \
        value(15, b"s", ansi(b"line 1\r\nline 2\r"))
    yield "output_validity", "json-nan-inf", b"\x04" + value(9, b"nan", double(0x7FF8000000000000)) + \
        value(9, b"inf", double(0x7FF0000000000000)) + value(8, b"ninf", (0xFF800000).to_bytes(4, "little"))
    yield "output_validity", "json-largest", b"\x00" + value(9, b"max", double(0x7FEFFFFFFFFFFFFF)) + \
        value(9, b"min", double(0xFFEFFFFFFFFFFFFE))
    yield "output_validity", "xmlrpc-largest", b"\x05" + value(9, b"max", double(0x7FEFFFFFFFFFFFFF))
    yield "output_validity", "csv-every-case", b"\x06" + value(15, b"s", ansi(b"a\x01\r\n;\"")) + \
        value(9, b"nan", double(0x7FF8000000000000)) + value(9, b"max", double(0x7FEFFFFFFFFFFFFF))
    yield "output_validity", "typed-list-every-case", b"\x07" + \
        value(15, b"s[1]=;", ansi(b"a\x01\r\n;\"")) + value(9, b"inf", double(0xFFF0000000000000)) + \
        value(9, b"max", double(0x7FEFFFFFFFFFFFFF))
    yield "output_validity", "every-type", b"\x05" + b"".join(
        value(t, b"v%d" % t, bytes(range(1, 9)) if t not in (14, 15) else ansi(b"x"))
        for t in range(16))


def main():
    for target, name, data in seeds():
        folder = CORPUS / target
        folder.mkdir(parents=True, exist_ok=True)
        (folder / name).write_bytes(data)


if __name__ == "__main__":
    main()
