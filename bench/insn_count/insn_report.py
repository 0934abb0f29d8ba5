#!/usr/bin/env python3
"""The instruction counts of bench_pipeline --insn-marks, as a table; or a
profile of one case by function.

  insn_report.py table MARKS CASES
      MARKS: the plugin's out= file ("total N", then "mark N" per mark);
      CASES: the program's output ("case NAME PACKETS RUNS" per case, two
      marks each, in the same order). Prints, per format and case, the
      instructions per packet of ProcessData, of its floor (the host's
      methods plus the encoder alone on the same packet) and their ratio.

  insn_report.py profile PROFILE MAPS [TOP]
      PROFILE: the plugin's profile= file ("vaddr insns runs" per block);
      MAPS: the program's memory map. Prints the TOP functions (default 40)
      by instructions executed, with their share of the whole run.
"""
import collections
import os
import re
import subprocess
import sys

FORMATS = ["JSON", "XML-RPC", "CSV", "typed list"]


def per_packet(marks_path, cases_path):
    marks = [int(line.split()[1]) for line in open(marks_path) if line.startswith("mark ")]
    cases = [line.split() for line in open(cases_path) if line.startswith("case ")]
    if len(marks) != 2 * len(cases):
        sys.exit(f"{len(marks)} marks for {len(cases)} cases")
    out = {}
    for i, (_, name, packets, runs) in enumerate(cases):
        out[name] = (marks[2 * i + 1] - marks[2 * i]) / (int(packets) * int(runs))
    return out


def table(marks_path, cases_path):
    counts = per_packet(marks_path, cases_path)
    print(f"{'instructions per packet':44} {'ProcessData':>11} {'floor':>9} {'ratio':>6} "
          f"{'target':>6} {'host':>8} {'encoder':>8}")
    for fmt, fmt_name in enumerate(FORMATS):
        for kind in (7, 20):
            for packets in (1, 100):
                ours = counts.get(f"ProcessData/{kind}/{packets}/{fmt}")
                host = counts.get(f"HostMethods/{kind}/{packets}/{fmt}")
                encoder = counts.get(f"EncoderOnly/{kind}/{fmt}")
                if ours is None or host is None or encoder is None:
                    continue
                floor = host + encoder
                label = (f"{fmt_name}, {kind} values, {packets} "
                         f"{'packet' if packets == 1 else 'packets'} per call")
                target = 1.6 if packets == 1 else 1.35
                print(f"{label:44} {ours:11.0f} {floor:9.0f} {ours / floor:6.2f} "
                      f"{target:6.2f} {host:8.0f} {encoder:8.0f}")


def read_maps(path):
    """(start, end, file, base) per mapping of a file; base: the address of
    the file's first mapping (offset 0), from which its symbols count."""
    maps, first = [], {}
    for line in open(path):
        parts = line.split()
        if len(parts) < 6 or not parts[5].startswith("/"):
            continue
        start, end = (int(x, 16) for x in parts[0].split("-"))
        offset, name = int(parts[2], 16), parts[5]
        if offset == 0 and name not in first:
            first[name] = start
        maps.append((start, end, name))
    return [(s, e, n, first.get(n, s)) for s, e, n in maps]


def is_position_independent(path):
    header = subprocess.run(["readelf", "-h", path], capture_output=True, text=True).stdout
    return "DYN" in header


def has_lines(path, known={}):
    """Whether addr2line finds line information for the file: its own, or
    a separate debug file by build id (libc6-dbg:i386 gives libc's)."""
    if path not in known:
        sections = subprocess.run(["readelf", "-S", "-W", path], capture_output=True,
                                  text=True).stdout
        notes = subprocess.run(["readelf", "-n", path], capture_output=True, text=True).stdout
        build_id = re.search(r"Build ID: ([0-9a-f]+)", notes)
        separate = build_id is not None and os.path.exists(
            f"/usr/lib/debug/.build-id/{build_id.group(1)[:2]}/{build_id.group(1)[2:]}.debug")
        known[path] = ".debug_info" in sections or separate
    return known[path]


def profile(profile_path, maps_path, top):
    maps = read_maps(maps_path)
    blocks = collections.Counter()
    for line in open(profile_path):
        vaddr, insns, runs = line.split()
        blocks[int(vaddr, 16)] += int(insns) * int(runs)
    total = sum(blocks.values())
    by_file = collections.defaultdict(list)
    unknown = 0
    for addr, count in blocks.items():
        for start, end, name, base in maps:
            if start <= addr < end:
                by_file[name].append((addr, base, count))
                break
        else:
            unknown += count
    functions = collections.Counter()
    for name, entries in by_file.items():
        pic = is_position_independent(name)
        addrs = [addr - base if pic else addr for addr, base, _ in entries]
        # -i: the inlined frames too; a block counts for the function that
        # holds it, the outermost frame.
        result = subprocess.run(["addr2line", "-a", "-i", "-f", "-C", "-e", name] +
                                [hex(a) for a in addrs], capture_output=True, text=True).stdout
        outermost = []
        for line in result.splitlines():
            if line.startswith("0x"):
                outermost.append(None)
                frame = 0
            else:
                if frame % 2 == 0:
                    outermost[-1] = line
                frame += 1
        short = name.rsplit("/", 1)[-1]
        for (_, _, count), function in zip(entries, outermost):
            if function is None or function == "??" or not has_lines(name):
                # No debug information (the system's libraries): addr2line's
                # nearest exported name would mislead.
                function = "(no symbols)"
            functions[f"{function}  [{short}]"] += count
    if unknown:
        functions["(outside any file)"] += unknown
    print(f"{total} instructions in all")
    for function, count in functions.most_common(top):
        print(f"{100.0 * count / total:6.2f}% {count:14d}  {function}")


if __name__ == "__main__":
    if len(sys.argv) >= 4 and sys.argv[1] == "table":
        table(sys.argv[2], sys.argv[3])
    elif len(sys.argv) >= 4 and sys.argv[1] == "profile":
        profile(sys.argv[2], sys.argv[3], int(sys.argv[4]) if len(sys.argv) > 4 else 40)
    else:
        sys.exit(__doc__)
