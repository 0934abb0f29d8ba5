#!/usr/bin/env python3
"""Build tool for the options dialog resources.

Reads the form in its readable text form (resources/options_form.txt) and
writes what the library carries: the binary form stream, the form name, the
gzip stream of the form's code and control map, and on Linux a C++ table of
all resources. It can also draw the form as an SVG preview. The control map
comes from the settings' declaration (src/settings/setting_list.h), whose
defaults must be the form's design-time values.

  formgen.py resources --form F --code X --settings H --out-dir D [--svg S]
  formgen.py cpp --version 5.0.0.1 --output OUT.cpp NAME=FILE ...
  formgen.py stream --form F --output OUT.bin
  formgen.py svg --form F --output S
"""

import argparse
import gzip
import html
import os
import re
import struct
import sys

# ---------------------------------------------------------------- text form


class FormError(Exception):
    pass


class Ident:
    """An identifier value (an enumeration member, a colour, an event name)."""

    def __init__(self, name):
        self.name = name

    def __eq__(self, other):
        return isinstance(other, Ident) and other.name == self.name

    def __repr__(self):
        return self.name


class FormObject:
    def __init__(self, name, class_name, line):
        self.name = name
        self.class_name = class_name
        self.line = line
        self.properties = []  # (name, value), in the order written
        self.children = []

    def get(self, name, default=None):
        for key, value in self.properties:
            if key == name:
                return value
        return default


_TOKEN = re.compile(
    r"""
    (?P<space>[ \t\r]+) |
    (?P<newline>\n) |
    (?P<comment>//[^\n]*) |
    (?P<string>(?:'(?:[^'\n]|'')*'|\#[0-9]+)+) |
    (?P<number>-?[0-9]+) |
    (?P<ident>[A-Za-z_][A-Za-z0-9_]*(?:\.[A-Za-z_][A-Za-z0-9_]*)*) |
    (?P<punct>[=:\[\](),])
    """,
    re.VERBOSE,
)


def _tokenize(text):
    line = 1
    pos = 0
    while pos < len(text):
        match = _TOKEN.match(text, pos)
        if match is None:
            raise FormError(f"line {line}: unexpected {text[pos]!r}")
        kind = match.lastgroup
        value = match.group(kind)
        pos = match.end()
        if kind == "newline":
            line += 1
        elif kind not in ("space", "comment"):
            yield kind, value, line
    yield "end", None, line


def _string_value(token):
    # Quoted parts with '' for a quote, and #nnn character codes between them.
    result = []
    for part in re.finditer(r"'((?:[^']|'')*)'|#([0-9]+)", token):
        if part.group(2) is not None:
            result.append(chr(int(part.group(2))))
        else:
            result.append(part.group(1).replace("''", "'"))
    return "".join(result)


class _Parser:
    def __init__(self, text):
        self.tokens = list(_tokenize(text))
        self.pos = 0

    def peek(self):
        return self.tokens[self.pos]

    def take(self, kind=None, value=None):
        token = self.tokens[self.pos]
        if (kind and token[0] != kind) or (value is not None and token[1] != value):
            wanted = value if value is not None else kind
            raise FormError(f"line {token[2]}: expected {wanted}, found {token[1]!r}")
        self.pos += 1
        return token

    def parse_object(self):
        line = self.take("ident", "object")[2]
        name = self.take("ident")[1]
        self.take("punct", ":")
        class_name = self.take("ident")[1]
        obj = FormObject(name, class_name, line)
        while True:
            kind, value, line = self.peek()
            if kind == "ident" and value == "end":
                self.pos += 1
                return obj
            if kind == "ident" and value == "object":
                obj.children.append(self.parse_object())
                continue
            if obj.children:
                raise FormError(f"line {line}: property {value!r} after a child object")
            prop = self.take("ident")[1]
            self.take("punct", "=")
            obj.properties.append((prop, self.parse_value()))

    def parse_value(self):
        kind, value, line = self.take()
        if kind == "number":
            return int(value)
        if kind == "string":
            return _string_value(value)
        if kind == "ident":
            return {"True": True, "False": False, "nil": None}.get(value, Ident(value))
        if kind == "punct" and value == "[":
            members = []
            while self.peek()[1] != "]":
                if members:
                    self.take("punct", ",")
                members.append(self.take("ident")[1])
            self.take("punct", "]")
            return frozenset(members), members
        if kind == "punct" and value == "(":
            items = []
            while self.peek()[1] != ")":
                items.append(self.parse_value())
            self.take("punct", ")")
            return items
        raise FormError(f"line {line}: unexpected {value!r}")


def parse_form(text):
    parser = _Parser(text)
    root = parser.parse_object()
    parser.take("end")
    return root


# ---------------------------------------------------------- binary stream

VA_NULL, VA_LIST, VA_INT8, VA_INT16, VA_INT32 = 0, 1, 2, 3, 4
VA_STRING, VA_IDENT, VA_FALSE, VA_TRUE = 6, 7, 8, 9
VA_SET, VA_LSTRING, VA_NIL, VA_WSTRING = 11, 12, 13, 18


def _short_string(text):
    data = text.encode("cp1252")
    if len(data) > 255:
        raise FormError(f"name too long for the stream: {text!r}")
    return bytes([len(data)]) + data


def _value_bytes(value):
    if value is True:
        return bytes([VA_TRUE])
    if value is False:
        return bytes([VA_FALSE])
    if value is None:
        return bytes([VA_NIL])
    if isinstance(value, int):
        if -0x80 <= value <= 0x7F:
            return bytes([VA_INT8]) + struct.pack("<b", value)
        if -0x8000 <= value <= 0x7FFF:
            return bytes([VA_INT16]) + struct.pack("<h", value)
        return bytes([VA_INT32]) + struct.pack("<i", value)
    if isinstance(value, str):
        try:
            data = value.encode("cp1252")
        except UnicodeEncodeError:
            wide = value.encode("utf-16-le")
            return bytes([VA_WSTRING]) + struct.pack("<I", len(wide) // 2) + wide
        if len(data) <= 255:
            return bytes([VA_STRING, len(data)]) + data
        return bytes([VA_LSTRING]) + struct.pack("<I", len(data)) + data
    if isinstance(value, Ident):
        return bytes([VA_IDENT]) + _short_string(value.name)
    if isinstance(value, tuple):  # a set: its members in the order written
        return bytes([VA_SET]) + b"".join(_short_string(m) for m in value[1]) + b"\0"
    if isinstance(value, list):
        return bytes([VA_LIST]) + b"".join(_value_bytes(v) for v in value) + bytes([VA_NULL])
    raise FormError(f"no stream form for {value!r}")


def _object_bytes(obj):
    out = bytearray(_short_string(obj.class_name) + _short_string(obj.name))
    for name, value in obj.properties:
        out += _short_string(name) + _value_bytes(value)
    out += b"\0"
    for child in obj.children:
        out += _object_bytes(child)
    out += b"\0"
    return bytes(out)


def form_stream(root):
    return b"TPF0" + _object_bytes(root)


def form_resource_name(root):
    # The platform names a form's resource after its class, in upper case.
    return root.class_name.upper()


# ----------------------------------------------------------- form code

SEPARATOR = b"\r\n\r\n<=======>\r\n\r\n"


# ------------------------------------------------------------- settings


class Setting:
    def __init__(self, kind, prop, default, path, stored):
        self.kind = kind
        self.prop = prop
        self.default = default
        self.path = path
        self.stored = stored


_SETTING = re.compile(
    r'\s*SETTING\((Integer|Boolean|Text|Lines), (\w+), (-?[0-9]+|true|false|"[^"\\]*"|\{\}), '
    r'"([\w.]+)", "([^"\\,]+)"\)\s*\\?')
_COMMENT = re.compile(r'\s*COMMENT\("(;[^"\\]*)"\)\s*\\?')
_DEFAULTS = {
    "Integer": lambda text: int(text) if re.fullmatch(r"-?[0-9]+", text) else None,
    "Boolean": {"true": True, "false": False}.get,
    "Text": lambda text: text[1:-1] if text.startswith('"') else None,
    "Lines": lambda text: [] if text == "{}" else None,
}


def read_settings(header_text):
    """The settings' declaration: (settings, map lines), both in map order."""
    settings, map_lines = [], []
    inside = False
    for number, line in enumerate(header_text.split("\n"), 1):
        if line.startswith("#define ZONTE_SETTINGS("):
            inside = True
            continue
        if not inside:
            continue
        stripped = line.strip()
        if stripped.startswith("/*") and stripped.rstrip("\\ ").endswith("*/"):
            continue
        setting, comment = _SETTING.fullmatch(line), _COMMENT.fullmatch(line)
        if setting:
            kind, prop, text, path, stored = setting.groups()
            default = _DEFAULTS[kind](text)
            if default is None:
                raise FormError(f"settings line {number}: {text} is no default of kind {kind}")
            if prop != path.replace(".", "_"):
                raise FormError(f"settings line {number}: {prop} is not the property of {path}")
            settings.append(Setting(kind, prop, default, path, stored))
            map_lines.append(f"{path},{stored}")
        elif comment:
            map_lines.append(comment.group(1))
        else:
            raise FormError(f"settings line {number}: not a setting: {stripped!r}")
        if not line.rstrip().endswith("\\"):
            break
    if not settings:
        raise FormError("no ZONTE_SETTINGS list in the settings' declaration")
    return settings, map_lines


def _find_object(obj, name):
    if obj.name == name:
        return obj
    for child in obj.children:
        found = _find_object(child, name)
        if found is not None:
            return found
    return None


# What a control property left out of the form holds.
_FORM_DEFAULTS = {"Boolean": False, "Text": "", "Lines": []}


def check_setting_defaults(root, settings):
    """Every setting mirrors a property of the form and defaults to its value."""
    for setting in settings:
        control, _, prop = setting.path.rpartition(".")
        obj = _find_object(root, control) if control else root
        if obj is None:
            raise FormError(f"setting {setting.prop}: the form has no control {control}")
        if setting.kind == "Lines":
            value = obj.get(prop + ".Strings", _FORM_DEFAULTS["Lines"])
        elif setting.kind in _FORM_DEFAULTS:
            value = obj.get(prop, _FORM_DEFAULTS[setting.kind])
        else:
            value = obj.get(prop)
            if value is None:
                raise FormError(f"setting {setting.prop}: the form does not give {setting.path}")
        if value != setting.default or type(value) is not type(setting.default):
            raise FormError(f"setting {setting.prop} defaults to {setting.default!r}, "
                            f"the form's {setting.path} is {value!r}")


def _crlf(text):
    return text.replace("\r\n", "\n").replace("\n", "\r\n")


def form_data(code_xml, resource_name, map_lines):
    parts = [
        _crlf(code_xml.strip()).encode("utf-8"),
        resource_name.encode("ascii"),
        b"".join(line.encode("cp1252") + b"\r\n" for line in map_lines),
    ]
    return SEPARATOR.join(parts)


def compress(data):
    # mtime 0 and no file name: the same bytes on every build.
    return gzip.compress(data, compresslevel=9, mtime=0)


# ----------------------------------------------------------- SVG preview

# Window frame and caption bar of the form's design metrics: with them and the
# border width the form's bounds hold exactly the client area its controls fill.
FRAME = 8
CAPTION = 23


# The host's standard buttons, which it places in a panel whose hint names
# them ("OkCancel"): right-aligned in the hint's order, of the platform's
# standard button size, with a raised edge.
BUTTON_WIDTH = 75
BUTTON_HEIGHT = 25
BUTTON_GAP = 8
_BUTTON_CAPTIONS = {"Ok": "OK"}


def _text(x, y, text, anchor="start", extra=""):
    return (f'<text x="{x}" y="{y}" text-anchor="{anchor}"{extra}>'
            f"{html.escape(text, quote=False)}</text>")


def _buttons(left, top, width, height, hint, out):
    names = re.findall(r"[A-Z][a-z]*", hint)
    x = left + width - len(names) * (BUTTON_WIDTH + BUTTON_GAP)
    y = top + (height - BUTTON_HEIGHT) / 2
    for name in names:
        # The outer edge, and inside it the light and the shadow; lines of one
        # pixel lie on the middle of their pixels.
        x1, y1 = x + BUTTON_WIDTH - 0.5, y + BUTTON_HEIGHT - 0.5
        out.append(f'<rect x="{x + 0.5}" y="{y + 0.5}" width="{BUTTON_WIDTH - 1}" '
                   f'height="{BUTTON_HEIGHT - 1}" fill="#d4d0c8" stroke="#404040"/>')
        out.append(f'<polyline points="{x + 1.5},{y1 - 1} {x + 1.5},{y + 1.5} {x1 - 1},{y + 1.5}" '
                   'fill="none" stroke="#fff"/>')
        out.append(f'<polyline points="{x + 1.5},{y1 - 1} {x1 - 1},{y1 - 1} {x1 - 1},{y + 1.5}" '
                   'fill="none" stroke="#808080"/>')
        out.append(_text(x + BUTTON_WIDTH / 2, y + BUTTON_HEIGHT / 2 + 4,
                         _BUTTON_CAPTIONS.get(name, name), "middle"))
        x += BUTTON_WIDTH + BUTTON_GAP


def _draw(obj, x0, y0, out):
    left = obj.get("Left", 0) + x0
    top = obj.get("Top", 0) + y0
    width = obj.get("Width", 0)
    height = obj.get("Height", 0)
    kind = obj.class_name
    mid = top + height / 2 + 4
    if kind.endswith("Panel"):
        out.append(f'<rect x="{left}" y="{top}" width="{width}" height="{height}" '
                   'fill="none" stroke="#999" stroke-dasharray="4 3"/>')
        hint = obj.get("Hint")
        if hint:
            _buttons(left, top, width, height, hint, out)
    elif kind.endswith("Label"):
        layout = obj.get("Layout", Ident("tlTop")).name
        y = {"tlCenter": mid, "tlBottom": top + height - 3}.get(layout, top + 11)
        out.append(_text(left, y, obj.get("Caption", "")))
    elif kind.endswith("CheckBox"):
        box_top = top + (height - 13) / 2
        out.append(f'<rect x="{left + 1}" y="{box_top}" width="13" height="13" '
                   'fill="#fff" stroke="#555"/>')
        if obj.get("Checked") or obj.get("State") == Ident("cbChecked"):
            out.append(f'<path d="M{left + 4} {box_top + 6.5} l3 3 l5 -6" fill="none" '
                       'stroke="#000" stroke-width="2"/>')
        out.append(_text(left + 18, mid, obj.get("Caption", "")))
    elif kind.endswith("ComboBox"):
        items = obj.get("Items.Strings", [])
        out.append(f'<rect x="{left}" y="{top}" width="{width}" height="{height}" '
                   'fill="#fff" stroke="#555"/>')
        out.append(f'<rect x="{left + width - 17}" y="{top + 1}" width="16" height="{height - 2}" '
                   'fill="#d4d0c8"/>')
        out.append(f'<path d="M{left + width - 13} {top + 8} h8 l-4 5 z" fill="#000"/>')
        if items:
            out.append(_text(left + 4, mid, items[0]))
    elif kind.endswith("Edit") or kind.endswith("Memo"):
        out.append(f'<rect x="{left}" y="{top}" width="{width}" height="{height}" '
                   'fill="#fff" stroke="#555"/>')
        if obj.get("ScrollBars") in (Ident("ssVertical"), Ident("ssBoth")):
            out.append(f'<rect x="{left + width - 17}" y="{top + 1}" width="16" '
                       f'height="{height - 2}" fill="#e8e6e0"/>')
        lines = [obj.get("Text", "")] if kind.endswith("Edit") else obj.get("Lines.Strings", [])
        for row, line in enumerate(lines):
            out.append(_text(left + 4, top + 15 + 13 * row, line))
    else:
        out.append(f'<rect x="{left}" y="{top}" width="{width}" height="{height}" '
                   'fill="none" stroke="#c00"/>')
        out.append(_text(left + 2, top + 11, f"{obj.name}: {kind}", extra=' fill="#c00"'))
    for child in obj.children:
        _draw(child, left, top, out)


def form_svg(root):
    width = root.get("Width", 0)
    height = root.get("Height", 0)
    inset = root.get("BorderWidth", 0)
    font = root.get("Font.Name", "sans-serif")
    font_px = abs(root.get("Font.Height", -11))
    out = [
        f'<svg xmlns="http://www.w3.org/2000/svg" width="{width}" height="{height}" '
        f'font-family="{html.escape(font)}, sans-serif" font-size="{font_px}">',
        f'<rect x="0.5" y="0.5" width="{width - 1}" height="{height - 1}" fill="#d4d0c8" '
        'stroke="#404040"/>',
        f'<rect x="4" y="4" width="{width - 8}" height="{CAPTION + FRAME - 8}" fill="#0a246a"/>',
        _text(8, 20, f"{root.name}: {root.class_name}", extra=' fill="#fff" font-weight="bold"'),
    ]
    for child in root.children:
        _draw(child, FRAME + inset, CAPTION + FRAME + inset, out)
    out.append("</svg>")
    return "\n".join(out) + "\n"


# ----------------------------------------------------- C++ resource table


def cpp_table(resources, version):
    out = [
        "// Generated by tools/formgen.py from resources/ at build time; do not edit.",
        "// The library's resources compiled in, as Windows has them in the module.",
        '#include "platform/resources.h"',
        "",
        "namespace {",
        "",
    ]
    entries = []
    for index, (name, data) in enumerate(resources):
        out.append(f"// {name}, {len(data)} bytes")
        out.append(f"const unsigned char kResource{index}[] = {{")
        for start in range(0, len(data), 16):
            out.append("    " + ", ".join(f"0x{b:02x}" for b in data[start:start + 16]) + ",")
        out.append("};")
        entries.append(f'    {{"{name}", kResource{index}, sizeof(kResource{index})}},')
    out.append("")
    out.append("const zonte::platform::CompiledResource kResources[] = {")
    out.extend(entries)
    out.append("};")
    numbers = ", ".join(str(n) for n in version)
    out.append("")
    out.append("const zonte::platform::CompiledResourceRegistration kRegistration(")
    out.append(f"    kResources, sizeof(kResources) / sizeof(kResources[0]), {{{numbers}}});")
    out.append("")
    out.append("}  // namespace")
    return "\n".join(out) + "\n"


# --------------------------------------------------------------- commands


def _read(path, mode="r"):
    with open(path, mode, **({} if "b" in mode else {"encoding": "utf-8"})) as f:
        return f.read()


def _write(path, data):
    with open(path, "wb") as f:
        f.write(data)


def main(argv):
    args = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    commands = args.add_subparsers(dest="command", required=True)
    res = commands.add_parser("resources")
    res.add_argument("--form", required=True)
    res.add_argument("--code", required=True)
    res.add_argument("--settings", required=True)
    res.add_argument("--out-dir", required=True)
    res.add_argument("--svg")
    cpp = commands.add_parser("cpp")
    cpp.add_argument("--version", required=True)
    cpp.add_argument("--output", required=True)
    cpp.add_argument("resources", nargs="+", metavar="NAME=FILE")
    stream = commands.add_parser("stream")
    stream.add_argument("--form", required=True)
    stream.add_argument("--output", required=True)
    svg = commands.add_parser("svg")
    svg.add_argument("--form", required=True)
    svg.add_argument("--output", required=True)
    opts = args.parse_args(argv)

    try:
        if opts.command == "resources":
            root = parse_form(_read(opts.form))
            name = form_resource_name(root)
            settings, map_lines = read_settings(_read(opts.settings))
            check_setting_defaults(root, settings)
            data = form_data(_read(opts.code), name, map_lines)
            _write(os.path.join(opts.out_dir, name + ".bin"), form_stream(root))
            _write(os.path.join(opts.out_dir, "FORM_NAME.bin"), name.encode("ascii"))
            _write(os.path.join(opts.out_dir, "FORM_DATA.gz"), compress(data))
            if opts.svg:
                _write(opts.svg, form_svg(root).encode("utf-8"))
        elif opts.command == "cpp":
            numbers = [int(n) for n in opts.version.split(".")]
            numbers = (numbers + [0, 0, 0, 0])[:4]
            if any(not 0 <= n <= 0xFFFF for n in numbers):
                raise FormError(f"version {opts.version} does not fit four 16-bit numbers")
            resources = []
            for entry in opts.resources:
                name, _, path = entry.partition("=")
                if not re.fullmatch(r"[A-Z0-9_]+", name):
                    raise FormError(f"bad resource name {name!r}")
                resources.append((name, _read(path, "rb")))
            _write(opts.output, cpp_table(resources, numbers).encode("utf-8"))
        elif opts.command == "stream":
            _write(opts.output, form_stream(parse_form(_read(opts.form))))
        else:
            _write(opts.output, form_svg(parse_form(_read(opts.form))).encode("utf-8"))
    except (FormError, OSError, UnicodeError) as error:
        print(f"formgen: {error}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
