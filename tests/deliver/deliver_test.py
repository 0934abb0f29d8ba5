"""zonte-host hands the blocks the plug-in sends to real receivers on the
loopback address: Python's XML-RPC server, an HTTP receiver of JSON bodies,
TCP and UDP receivers and a file. A receiver that is down or answers with an
error is reported while every other delivery is made; settings that cannot be
written stop the run before anything is processed.

Usage: deliver_test.py [--emulator RUNNER] --host ZONTE-HOST --library LIBRARY
                       --samples DIR --workdir DIR [unittest arguments]
"""
import argparse
import http.server
import json
import os
import re
import shutil
import socket
import subprocess
import sys
import threading
import unittest
import xmlrpc.client
import xmlrpc.server

parser = argparse.ArgumentParser()
parser.add_argument("--emulator",
                    help="starts the host program (scripts/run-i386.sh; Wine for zonte-host.exe)")
parser.add_argument("--host", required=True)
parser.add_argument("--library", required=True)
parser.add_argument("--samples", required=True)
parser.add_argument("--workdir", required=True)
ARGS, UNITTEST_ARGS = parser.parse_known_args()

LOOPBACK = "127.0.0.1"
# Bounds on waiting: for a receiver to see what it expects, and for one run
# of zonte-host (a Wine prefix may have to be created first).
RECEIVE_SECONDS = 120
RUN_SECONDS = 600

# The three packets of samples/packets.txt as XML-RPC carries them: <int> is
# 32-bit, so wider integers travel as <double> with the 15 significant digits
# of the number text; arrays have no member; Null is an empty string.
RPC_PACKETS = [
    {"T": 21.5, "N": 7},
    {"I8": -5, "U8": 200, "I16": -1234, "U16": 60000, "I32": -2000000000,
     "U32": 4000000000.0, "I64": 9.00719925474099e15, "U64": 1.84467440737096e19,
     "F": 0.100000001490116, "D": 1e20, "C": 12.3456},
    {"When": xmlrpc.client.DateTime("20240102T03:04:05"),
     "TimeOnly": xmlrpc.client.DateTime("18991230T12:00:00"),
     "On": True, "Off": False, "Missing": "", "Label": 'Boiler "A"\tok / \u00fc',
     "Raw": "8-bit text", "pos": {"x": 1.5, "y": -2.25}},
]

# The same packets in JSON: numbers keep every digit, a date without a day
# has the day 0000-00-00, and arrays have no member.
JSON_PACKETS = [
    {"T": 21.5, "N": 7},
    {"I8": -5, "U8": 200, "I16": -1234, "U16": 60000, "I32": -2000000000,
     "U32": 4000000000, "I64": 9007199254740993, "U64": 18446744073709551615,
     "F": 0.100000001490116, "D": 1e20, "C": 12.3456},
    {"When": "2024-01-02T03:04:05.678Z", "TimeOnly": "0000-00-00T12:00:00.000Z",
     "On": True, "Off": False, "Missing": "", "Label": 'Boiler "A"\tok / \u00fc',
     "Raw": "8-bit text", "pos": {"x": 1.5, "y": -2.25}},
]

# The CSV lines, in code page 1252, with the trailing CR LF of the samples.
# Unsigned 64-bit values are written as quoted text, wider signed ones as
# doubles; texts are quoted with \" \\ and \xHH escapes inside.
CSV_LINES = [
    b"21.5;7\r\n",
    b'-5;200;-1234;60000;-2000000000;4000000000;9.00719925474099E15;"18446744073709551615";'
    b"0.100000001490116;1E20;12.3456\r\n",
    b'2024-01-02 03:04:05;1899-12-30 12:00:00;TRUE;FALSE;*NULL*;"Boiler \\"A\\"\\x09ok / \xfc";'
    b'"8-bit text";1.5;-2.25;#{1,2,3};#{"1.5","2"}\r\n',
]


def same_values(test, actual, expected, where="value"):
    """Equal values of equal types, and struct members in the same order."""
    test.assertIs(type(actual), type(expected), f"{where}: {actual!r} against {expected!r}")
    if isinstance(expected, dict):
        test.assertEqual(list(actual), list(expected), f"{where}: member order")
        for name in expected:
            same_values(test, actual[name], expected[name], f"{where}.{name}")
    else:
        test.assertEqual(actual, expected, where)


def sent_blocks(stdout):
    """The blocks zonte-host printed as sent, by data-source identifier, with
    its escapes of control characters undone."""
    escapes = {b"r": b"\r", b"n": b"\n", b"\\": b"\\"}
    blocks = {}
    for line in stdout.split(b"\n"):
        match = re.match(rb"sent to (\d+): (.*?)\r?$", line)
        if match:
            text = re.sub(rb"\\(x[0-9A-F]{2}|[rn\\])",
                          lambda m: escapes.get(m.group(1)) or bytes([int(m.group(1)[1:], 16)]),
                          match.group(2))
            blocks.setdefault(int(match.group(1)), []).append(text)
    return blocks


class Receiver:
    """A server on the loopback address, on a port the system chose, served
    from a thread until the test ends."""

    def __init__(self, test, server):
        self.server = server
        self.port = server.server_address[1]
        threading.Thread(target=server.serve_forever, daemon=True).start()
        test.addCleanup(server.server_close)
        test.addCleanup(server.shutdown)


class RecordingHandler(http.server.BaseHTTPRequestHandler):
    """Keeps every POST (path, headers, body) and answers with the server's status."""

    def do_POST(self):
        body = self.rfile.read(int(self.headers["Content-Length"]))
        self.server.requests.append((self.path, self.headers, body))
        self.send_response(self.server.status)
        self.send_header("Content-Length", "0")
        self.end_headers()

    def log_message(self, *args):
        pass


def http_receiver(test, status=200):
    server = http.server.HTTPServer((LOOPBACK, 0), RecordingHandler)
    server.requests = []
    server.status = status
    return Receiver(test, server)


def xmlrpc_receiver(test):
    """Python's own XML-RPC server with a PutData method that keeps its
    argument, and the content type of each request."""
    types = []

    class Handler(xmlrpc.server.SimpleXMLRPCRequestHandler):
        def do_POST(self):
            types.append(self.headers["Content-Type"])
            super().do_POST()

    server = xmlrpc.server.SimpleXMLRPCServer((LOOPBACK, 0), Handler, logRequests=False)
    calls = []
    server.register_function(lambda values: calls.append(values) or True, "PutData")
    receiver = Receiver(test, server)
    receiver.calls, receiver.types = calls, types
    return receiver


class TcpReceiver:
    """Accepts connections one after the other and keeps what each brought;
    counts the connections the sender has closed."""

    def __init__(self, test):
        self.listener = socket.create_server((LOOPBACK, 0))
        self.listener.settimeout(RECEIVE_SECONDS)
        test.addCleanup(self.listener.close)
        self.port = self.listener.getsockname()[1]
        self.data = b""
        self.closed = 0
        self.changed = threading.Condition()
        threading.Thread(target=self._serve, daemon=True).start()

    def _serve(self):
        try:
            while True:
                connection, _ = self.listener.accept()
                with connection:
                    connection.settimeout(RECEIVE_SECONDS)
                    while chunk := connection.recv(65536):
                        with self.changed:
                            self.data += chunk
                            self.changed.notify_all()
                with self.changed:
                    self.closed += 1
                    self.changed.notify_all()
        except OSError:
            pass  # the listener was closed, or nothing came in time

    def wait_for(self, size, closed=0):
        """What arrived once size bytes are there, once more than closed
        connections have ended, or when the wait is over."""
        with self.changed:
            self.changed.wait_for(lambda: len(self.data) >= size or self.closed > closed,
                                  RECEIVE_SECONDS)
            return self.data


def closed_port(test):
    """A port that refuses connections: bound, never listening, kept until the test ends."""
    s = socket.socket()
    s.bind((LOOPBACK, 0))
    test.addCleanup(s.close)
    return s.getsockname()[1]


class DeliveryTest(unittest.TestCase):
    def setUp(self):
        # Each test works in a folder of its own, emptied first.
        self.dir = os.path.join(ARGS.workdir, self.id().split(".")[-1])
        shutil.rmtree(self.dir, ignore_errors=True)
        os.makedirs(self.dir)

    def settings(self, sample):
        """A copy of a sample INI file, which the run may change."""
        path = os.path.join(self.dir, sample)
        shutil.copyfile(os.path.join(ARGS.samples, sample), path)
        return path

    def host_command(self, *args):
        command = [ARGS.emulator] if ARGS.emulator else []
        return command + [ARGS.host, "--library", ARGS.library, *args]

    def environment(self):
        # Wine takes its ANSI code page from the locale: 1252, as on Linux.
        # The sanitizer options come from the emulator (scripts/run-i386.sh).
        return dict(os.environ, LC_ALL="en_US.UTF-8")

    def run_host(self, *args):
        return subprocess.run(self.host_command(*args), cwd=self.dir, env=self.environment(),
                              capture_output=True, timeout=RUN_SECONDS)

    def packets_file(self):
        return os.path.join(ARGS.samples, "packets.txt")

    def check_done(self, run, status=0):
        self.assertEqual(run.returncode, status, run.stderr.decode(errors="replace"))
        self.assertIn(b"LOAD: 0", run.stdout)

    def test_xmlrpc_server_receives_the_values_of_the_samples(self):
        for sample in ("xmlrpc.ini", "xmlrpc-readable.ini"):
            with self.subTest(sample):
                receiver = xmlrpc_receiver(self)
                run = self.run_host("--ini", self.settings(sample), "--send", "on",
                                    "--sources", "COM1",
                                    "--deliver", f"COM1=http://{LOOPBACK}:{receiver.port}/RPC2",
                                    self.packets_file())
                self.check_done(run)
                self.assertEqual(len(receiver.calls), len(RPC_PACKETS), receiver.calls)
                for number, (values, expected) in enumerate(zip(receiver.calls, RPC_PACKETS)):
                    same_values(self, values, expected, f"packet {number + 1}")
                self.assertEqual(receiver.types, ["text/xml"] * len(RPC_PACKETS))

    def test_json_bodies_parse_to_the_packets(self):
        for sample in ("json.ini", "json-readable.ini"):
            with self.subTest(sample):
                receiver = http_receiver(self)
                run = self.run_host("--ini", self.settings(sample), "--send", "on",
                                    "--sources", "COM1; Collector",
                                    "--deliver", f"Collector=http://{LOOPBACK}:{receiver.port}/in/json",
                                    self.packets_file())
                self.check_done(run)
                requests = receiver.server.requests
                self.assertEqual(len(requests), len(JSON_PACKETS))
                # The plug-in sent each block to COM1 and then to Collector;
                # only Collector's reach the receiver, byte for byte.
                blocks = sent_blocks(run.stdout)
                self.assertEqual(len(blocks), 2)
                collector = [b for key, b in blocks.items() if key != 1][0]
                self.assertEqual([body for _, _, body in requests], collector)
                for number, ((path, headers, body), expected) in enumerate(zip(requests, JSON_PACKETS)):
                    self.assertEqual(path, "/in/json")
                    self.assertEqual(headers["Content-Type"], "application/json")
                    self.assertEqual(headers["Host"], f"{LOOPBACK}:{receiver.port}")
                    self.assertTrue(body.endswith(b"}\r\n"), body)
                    same_values(self, json.loads(body.decode("utf-8")), expected,
                                f"packet {number + 1}")

    def test_csv_lines_reach_tcp_udp_and_a_file_byte_for_byte(self):
        tcp = TcpReceiver(self)
        udp = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.addCleanup(udp.close)
        udp.bind((LOOPBACK, 0))
        udp.settimeout(RECEIVE_SECONDS)
        # Not "com3.log": Windows takes COM3 with any extension for the serial port.
        log = os.path.join(self.dir, "received.log")
        with open(log, "wb") as f:
            f.write(b"kept\n")
        run = self.run_host("--ini", self.settings("csv.ini"), "--send", "on",
                            "--sources", "COM1;COM2;COM3",
                            "--deliver", f"COM1=tcp://{LOOPBACK}:{tcp.port}",
                            "--deliver", f"COM2=udp://{LOOPBACK}:{udp.getsockname()[1]}",
                            "--deliver", "COM3=received.log",
                            self.packets_file())
        self.check_done(run)
        self.assertEqual(sent_blocks(run.stdout), {1: CSV_LINES, 2: CSV_LINES, 3: CSV_LINES})
        self.assertEqual(tcp.wait_for(len(b"".join(CSV_LINES))), b"".join(CSV_LINES))
        self.assertEqual([udp.recv(65536) for _ in CSV_LINES], CSV_LINES)
        with open(log, "rb") as f:
            self.assertEqual(f.read(), b"kept\n" + b"".join(CSV_LINES))

    def test_failing_receivers_are_reported_and_the_others_served(self):
        down = closed_port(self)
        failing = http_receiver(self, status=500)
        working = TcpReceiver(self)
        run = self.run_host("--ini", self.settings("csv.ini"), "--send", "on",
                            "--sources", "COM1;COM2;COM3",
                            "--deliver", f"COM1=tcp://{LOOPBACK}:{down}",
                            "--deliver", f"COM1=http://{LOOPBACK}:{down}/",
                            "--deliver", f"COM2=http://{LOOPBACK}:{failing.port}/data",
                            "--deliver", f"COM3=tcp://{LOOPBACK}:{working.port}",
                            "--deliver", f"COM4=tcp://{LOOPBACK}:{down}",
                            self.packets_file())
        self.check_done(run, status=3)
        # The plug-in's run went on: every packet got its text and every block was sent.
        self.assertEqual(run.stdout.count(b"FULL_DATA_PACKET = "), len(CSV_LINES))
        self.assertEqual(sent_blocks(run.stdout), {1: CSV_LINES, 2: CSV_LINES, 3: CSV_LINES})
        self.assertEqual(working.wait_for(len(b"".join(CSV_LINES))), b"".join(CSV_LINES))
        self.assertEqual([body for _, _, body in failing.server.requests], CSV_LINES)
        self.assertEqual({h["Content-Type"] for _, h, _ in failing.server.requests}, {"text/plain"})

        errors = run.stderr.decode(errors="replace").splitlines()
        expected = []
        for number, line in enumerate(CSV_LINES, 1):
            head = f"zonte-host: block {number} for "
            expected += [
                f"{head}COM1 ({len(line)} bytes) not delivered to tcp://{LOOPBACK}:{down}: ",
                f"{head}COM1 ({len(line)} bytes) not delivered to http://{LOOPBACK}:{down}/: ",
                f"{head}COM2 ({len(line)} bytes) not delivered to "
                f"http://{LOOPBACK}:{failing.port}/data: the receiver answered 500 ",
            ]
        self.assertEqual(len(errors), len(expected) + 2, errors)
        for error, start in zip(errors, expected):
            self.assertTrue(error.startswith(start), f"{error!r} does not start with {start!r}")
        # COM4 is no data source of the plug-in: a hint, not a failure.
        self.assertEqual(errors[-2], f"zonte-host: the plug-in sent no block to COM4, "
                                     f"nothing went to tcp://{LOOPBACK}:{down}")
        self.assertEqual(errors[-1], f"zonte-host: {len(expected)} deliveries failed")

    def test_settings_that_cannot_be_written_stop_the_run(self):
        # A folder that does not exist: the plug-in would otherwise run with
        # the settings of the registry, in another format than asked for.
        ini = os.path.join("missing folder", "zonte.ini")
        run = self.run_host("--ini", ini, "--format", "csv", self.packets_file())
        stderr = run.stderr.decode(errors="replace")
        self.assertEqual(run.returncode, 1, stderr)
        self.assertEqual(run.stdout, b"", "nothing processed")
        self.assertIn(f"zonte-host: cannot write the settings into {ini}", stderr)
        self.assertIn(f"The INI file {ini} could not be written: the changes made to it were lost",
                      stderr)

    def test_packets_from_standard_input_are_processed_as_they_arrive(self):
        tcp = TcpReceiver(self)
        with open(self.packets_file(), "rb") as f:
            packets = re.split(rb"\n---\n", f.read().replace(b"\r\n", b"\n"))
        self.assertEqual(len(packets), 3)
        host = subprocess.Popen(
            self.host_command("--ini", self.settings("csv.ini"), "--send", "on",
                              "--sources", "COM1", "--deliver", f"COM1=tcp://{LOOPBACK}:{tcp.port}",
                              "-"),
            cwd=self.dir, env=self.environment(), stdin=subprocess.PIPE,
            stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        try:
            # Each packet reaches the receiver while zonte-host waits for the next one.
            host.stdin.write(packets[0] + b"\n\n")
            host.stdin.flush()
            self.assertEqual(tcp.wait_for(len(CSV_LINES[0])), CSV_LINES[0])
            host.stdin.write(packets[1] + b"\n---\n")
            host.stdin.flush()
            self.assertEqual(tcp.wait_for(len(b"".join(CSV_LINES[:2]))), b"".join(CSV_LINES[:2]))
            # A malformed line leaves its packet out; the last packet needs no end.
            stdout, stderr = host.communicate(
                b"Bad : number = 1\nLost : int32 = 2\n\n" + packets[2].rstrip(b"\n"),
                timeout=RUN_SECONDS)
        finally:
            if host.poll() is None:
                host.kill()
                host.wait()
        self.assertEqual(host.returncode, 3, stderr)
        self.assertRegex(stderr.decode(), r"standard input, line \d+: unknown type number; "
                                          r"the packet is left out")
        self.assertEqual(tcp.wait_for(len(b"".join(CSV_LINES))), b"".join(CSV_LINES))
        self.assertEqual(sent_blocks(stdout), {1: CSV_LINES})


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0], *UNITTEST_ARGS])
