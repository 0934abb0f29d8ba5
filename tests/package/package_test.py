"""The release archive as a user gets it: CPack makes it from the build tree
into a folder of this test's own; the checksum file matches, the archive holds
exactly the files to install, its version is the one in the DLL's VERSIONINFO,
no binary imports a DLL that Windows lacks, and the unpacked zonte-host.exe
loads the unpacked zonte.dll through its exports under Wine.

Usage: package_test.py --cpack CPACK --config CPackConfig.cmake --objdump OBJDUMP
                       --wine RUNNER --workdir DIR [unittest arguments]
"""
import argparse
import hashlib
import os
import re
import shutil
import struct
import subprocess
import sys
import unittest
import zipfile

parser = argparse.ArgumentParser()
parser.add_argument("--cpack", required=True)
parser.add_argument("--config", required=True)
parser.add_argument("--objdump", required=True)
parser.add_argument("--wine", required=True)
parser.add_argument("--workdir", required=True)
ARGS, UNITTEST_ARGS = parser.parse_known_args()

RUN_SECONDS = 600

FILES = {
    "zonte.dll", "zonte-host.exe", "zonte-readme.txt",
    "zonte-samples/zonte.lng", "zonte-samples/packets.txt",
    "zonte-samples/json.ini", "zonte-samples/json-readable.ini",
    "zonte-samples/xmlrpc.ini", "zonte-samples/xmlrpc-readable.ini",
    "zonte-samples/csv.ini", "zonte-samples/proprietary.ini",
}

# DLLs of Windows itself; mingw's runtime DLLs (libgcc_s_*, libstdc++-6,
# libwinpthread-1) must not be among the imports.
SYSTEM_DLLS = {"kernel32.dll", "user32.dll", "advapi32.dll", "oleaut32.dll", "ole32.dll",
               "shell32.dll", "msvcrt.dll", "ws2_32.dll"}


def file_version(binary):
    """The file version of a VERSIONINFO resource: the key VS_VERSION_INFO,
    then the signature of the fixed part (VS_FIXEDFILEINFO), its structure
    version and the four numbers."""
    key = binary.find("VS_VERSION_INFO".encode("utf-16-le"))
    at = binary.find(struct.pack("<I", 0xFEEF04BD), key)
    if key < 0 or at < 0 or at - key > 40:
        return None
    most, least = struct.unpack_from("<II", binary, at + 8)
    return f"{most >> 16}.{most & 0xFFFF}.{least >> 16}.{least & 0xFFFF}"


class PackageTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        shutil.rmtree(ARGS.workdir, ignore_errors=True)
        os.makedirs(ARGS.workdir)
        made = subprocess.run([ARGS.cpack, "--config", ARGS.config, "-B", ARGS.workdir],
                              capture_output=True, text=True, timeout=RUN_SECONDS)
        if made.returncode != 0:
            raise AssertionError(f"cpack failed:\n{made.stdout}{made.stderr}")
        cls.archives = sorted(f for f in os.listdir(ARGS.workdir) if f.endswith(".zip"))

    def archive(self):
        self.assertEqual(len(self.archives), 1, self.archives)
        return os.path.join(ARGS.workdir, self.archives[0])

    def unpack(self, into):
        shutil.rmtree(into, ignore_errors=True)
        with zipfile.ZipFile(self.archive()) as z:
            z.extractall(into)
        return into

    def test_the_checksum_file_beside_the_archive_matches(self):
        archive = self.archive()
        with open(archive + ".sha256") as f:
            line = f.read()
        with open(archive, "rb") as f:
            digest = hashlib.sha256(f.read()).hexdigest()
        # The form that sha256sum -c reads.
        self.assertEqual(line.strip(), f"{digest}  {os.path.basename(archive)}")

    def test_the_archive_holds_the_files_to_install_and_nothing_else(self):
        with zipfile.ZipFile(self.archive()) as z:
            self.assertIsNone(z.testzip())
            names = {n for n in z.namelist() if not n.endswith("/")}
        self.assertEqual(names, FILES)

    def test_the_name_carries_the_version_of_the_dll(self):
        match = re.fullmatch(r"zonte-(\d+\.\d+\.\d+\.\d+)-win32\.zip", self.archives[0])
        self.assertIsNotNone(match, self.archives)
        with zipfile.ZipFile(self.archive()) as z:
            version = file_version(z.read("zonte.dll"))
        self.assertEqual(version, match.group(1))

    def test_the_binaries_need_only_dlls_of_windows(self):
        unpacked = self.unpack(os.path.join(ARGS.workdir, "imports"))
        for binary in ("zonte.dll", "zonte-host.exe"):
            with self.subTest(binary):
                dump = subprocess.run([ARGS.objdump, "-p", os.path.join(unpacked, binary)],
                                      capture_output=True, text=True, check=True).stdout
                imports = {name.lower() for name in re.findall(r"DLL Name: (\S+)", dump)}
                self.assertIn("kernel32.dll", imports)
                self.assertLessEqual(imports, SYSTEM_DLLS)

    def run_unpacked(self, folder, *args):
        """zonte-host.exe of the archive in its own folder, with the zonte.dll
        beside it (its default), under Wine in the ANSI code page 1252. The
        output mixes UTF-8 (JSON) and that code page; the checks read ASCII."""
        run = subprocess.run([ARGS.wine, "zonte-host.exe", *args], cwd=folder,
                             env=dict(os.environ, LC_ALL="en_US.UTF-8"),
                             capture_output=True, timeout=RUN_SECONDS)
        self.assertEqual(run.returncode, 0, run.stderr.decode(errors="replace"))
        return run.stdout.decode("latin-1").replace("\r\n", "\n")

    def test_the_unpacked_host_runs_the_unpacked_plugin(self):
        folder = self.unpack(os.path.join(ARGS.workdir, "run"))
        # The command of zonte-readme.txt.
        out = self.run_unpacked(folder, "--ini", "zonte-samples\\json.ini",
                                "zonte-samples\\packets.txt")
        self.assertIn("LOAD: 0\n", out)
        self.assertIn('packet 1: FULL_DATA_PACKET = {"T":21.5,"N":7}\\r\\n\n', out)
        self.assertEqual(out.count("FULL_DATA_PACKET = {"), 3)

    def test_the_german_language_file_translates_beside_the_dll(self):
        folder = self.unpack(os.path.join(ARGS.workdir, "german"))
        shutil.copyfile(os.path.join(folder, "zonte-samples", "zonte.lng"),
                        os.path.join(folder, "zonte.lng"))
        out = self.run_unpacked(folder, "--ini", "zonte-samples\\csv.ini", "--send", "on",
                                "--sources", "COM1", "zonte-samples\\packets.txt")
        self.assertIn("sent to 1: 21.5;7\\r\\n\n", out)
        self.assertIn("Zonte. 8 Bytes werden an COM1 umgeleitet\n", out)


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0], *UNITTEST_ARGS])
