"""The import checker against the shipped installer and against files that
must be refused: a program importing zlib1.dll and winhttp.dll, the installer
with its manifest or machine changed, a cut file."""
import os
import subprocess
import sys
import tempfile
import unittest

CHECKER = os.environ["QOR_PECHECK"]
BUILD = os.environ["QOR_SHIPPED_BUILD_DIR"]
INSTALLER = os.path.join(BUILD, "QorInt.exe")
FORBIDDEN = os.path.join(BUILD, "pecheck_forbidden.exe")


def run(*args):
    done = subprocess.run([sys.executable, CHECKER, *args], capture_output=True, text=True)
    return done.returncode, done.stdout + done.stderr


class PeCheckTest(unittest.TestCase):
    def copy_of_installer(self, change):
        with open(INSTALLER, "rb") as f:
            data = change(f.read())
        handle, path = tempfile.mkstemp(suffix=".exe")
        with os.fdopen(handle, "wb") as f:
            f.write(data)
        self.addCleanup(os.remove, path)
        return path

    def test_shipped_installer_imports_only_system_dlls(self):
        code, output = run("--machine", "i386", "--manifest", INSTALLER)
        self.assertEqual((code, output), (0, ""))

    def test_forbidden_imports_are_named(self):
        code, output = run(FORBIDDEN)
        self.assertEqual(code, 1)
        named = sorted(line.split(" imports ")[1].split(",")[0].lower() for line in output.splitlines())
        self.assertEqual(named, ["winhttp.dll", "zlib1.dll"], output)

    def test_installer_changes_are_refused(self):
        cases = [
            ("asks for less than administrator", lambda d: d.replace(b"requireAdministrator", b"requireAdministratoX"),
             [], "not requireAdministrator"),
            ("common controls 5", lambda d: d.replace(b'Common-Controls" version="6.', b'Common-Controls" version="5.'),
             [], "common controls 6"),
            ("wrong machine", lambda d: d, ["--machine", "amd64"], "not amd64"),
            ("cut short", lambda d: d[:300], [], "truncated file"),
            ("not a program", lambda d: b"#!/bin/sh\n" + d[10:], [], "no MZ header"),
        ]
        for name, change, args, fault in cases:
            with self.subTest(name):
                code, output = run(*args, "--manifest", self.copy_of_installer(change))
                self.assertEqual(code, 1, output)
                self.assertIn(fault, output)


if __name__ == "__main__":
    unittest.main()
