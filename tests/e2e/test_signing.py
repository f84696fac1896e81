#!/usr/bin/env python3
"""The release, signed and unsigned: CPack run on the build as the package target runs it, but
into folders of this test's own, so that the build's own package stays as it is. A throwaway
code-signing certificate signs, and a time-stamp authority of the test's own on localhost
timestamps. Signed, the zip's exe, the MSI's exe and the MSI carry the signature, the checksums are
of the signed files, the password is left nowhere, and the signed exe still runs under Wine.
Without the variables nothing is signed and the package says so; with half of them none is made."""

import argparse
import hashlib
import http.server
import os
import shutil
import subprocess
import sys
import threading
import unittest
import zipfile

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "simulated"))
from wine_machine import Wine, windows_path  # noqa: E402

# Characters that a shell, CMake's lists or its escapes would mangle on the way to osslsigncode.
PASSWORD = "not $HOME; a \\\"list\\\" 'or' \\n"
UNSIGNED_NOTE = "Unsigned release: BUTTONLID_SIGN_PFX and BUTTONLID_SIGN_PASSWORD are not set"

paths = None  # the paths given on the command line


def openssl(*arguments, env=None):
    subprocess.run(["openssl", *arguments], check=True, capture_output=True, env=env)


class TimeStampAuthority(http.server.ThreadingHTTPServer):
    """An RFC 3161 authority on localhost that answers each query with `openssl ts -reply`."""

    def __init__(self, work):
        self.work = work
        self.cert, key = os.path.join(work, "tsa.pem"), os.path.join(work, "tsa.key")
        openssl("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", self.cert,
                "-days", "2", "-subj", "/CN=buttonlid test time-stamp authority",
                "-addext", "extendedKeyUsage=critical,timeStamping")
        self.config = os.path.join(work, "tsa.cnf")
        with open(self.config, "w") as file:
            file.write(f"[tsa]\ndefault_tsa = authority\n[authority]\nserial = {work}/tsa-serial\n"
                       f"signer_cert = {self.cert}\nsigner_key = {key}\nsigner_digest = sha256\n"
                       "default_policy = 1.2.3.4.1\ndigests = sha256\n"
                       "ess_cert_id_alg = sha256\n")
        with open(os.path.join(work, "tsa-serial"), "w") as file:
            file.write("01\n")
        super().__init__(("127.0.0.1", 0), self.Handler)
        self.url = f"http://127.0.0.1:{self.server_address[1]}"

    class Handler(http.server.BaseHTTPRequestHandler):
        def do_POST(self):
            query = self.rfile.read(int(self.headers["Content-Length"]))
            reply = subprocess.run(["openssl", "ts", "-reply", "-config", self.server.config,
                                    "-queryfile", "/dev/stdin", "-out", "/dev/stdout"],
                                   input=query, capture_output=True).stdout
            self.send_response(200 if reply else 500)
            self.send_header("Content-Type", "application/timestamp-reply")
            self.send_header("Content-Length", str(len(reply)))
            self.end_headers()
            self.wfile.write(reply)

        def log_message(self, *arguments):
            pass


class Package:
    """One run of CPack with the signing variables given, in a folder of its own, with a TMPDIR
    of its own to tell whether the password's file was left."""

    def __init__(self, name, variables):
        self.folder = os.path.join(paths.work, name)
        self.tmp = os.path.join(paths.work, name + "-tmp")
        os.makedirs(self.tmp)
        env = {key: value for key, value in os.environ.items()
               if not key.startswith("BUTTONLID_SIGN_")}
        env.update(variables, TMPDIR=self.tmp)
        run = subprocess.run([paths.cpack, "--verbose", "--config", paths.config, "-B",
                              self.folder], env=env, capture_output=True, text=True)
        self.status, self.output = run.returncode, run.stdout + run.stderr
        stem = os.path.join(self.folder, f"buttonlid-{paths.version}-win64")
        self.zip, self.msi = stem + ".zip", stem + ".msi"

    def exes(self):
        """The buttonlid.exe that the zip holds and the one that the MSI holds, taken out."""
        if self.status != 0:
            raise AssertionError(f"CPack failed with status {self.status}:\n{self.output}")
        from_zip = os.path.join(self.folder, "from-zip")
        with zipfile.ZipFile(self.zip) as archive:
            archive.extract("buttonlid.exe", from_zip)
        from_msi = os.path.join(self.folder, "from-msi")
        subprocess.run(["msiextract", "-C", from_msi, self.msi], check=True, capture_output=True)
        return {"the zip's exe": os.path.join(from_zip, "buttonlid.exe"),
                "the MSI's exe": os.path.join(from_msi, "buttonlid", "buttonlid.exe")}


def verify(path):
    """osslsigncode's verdict on a file's signature, and what it said; with the throwaway
    certificates as the trusted roots, since they chain to nothing else."""
    run = subprocess.run(["osslsigncode", "verify", "-in", path, "-CAfile", packages.cert,
                          "-TSA-CAfile", packages.tsa.cert],
                         capture_output=True, text=True)
    return run.returncode, run.stdout + run.stderr


packages = None  # made once for every test: the certificates, the authority and the four runs


def setUpModule():
    global packages
    shutil.rmtree(paths.work, ignore_errors=True)
    os.makedirs(paths.work)
    work = paths.work
    key, cert = os.path.join(work, "signer.key"), os.path.join(work, "signer.pem")
    pfx = os.path.join(work, "signer.pfx")
    openssl("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", cert, "-days",
            "2", "-subj", "/CN=buttonlid test signer", "-addext",
            "extendedKeyUsage=codeSigning", "-addext", "keyUsage=digitalSignature")
    openssl("pkcs12", "-export", "-inkey", key, "-in", cert, "-out", pfx, "-passout", "env:PASS",
            env=dict(os.environ, PASS=PASSWORD))
    tsa = TimeStampAuthority(work)
    threading.Thread(target=tsa.serve_forever, daemon=True).start()
    both = {"BUTTONLID_SIGN_PFX": pfx, "BUTTONLID_SIGN_PASSWORD": PASSWORD}
    packages = argparse.Namespace(cert=cert, tsa=tsa, runs={
        "timestamped": Package("timestamped", dict(both, BUTTONLID_SIGN_TIMESTAMP=tsa.url)),
        "signed": Package("signed", both),
        "unsigned": Package("unsigned", {}),
        "pfx alone": Package("pfx-alone", {"BUTTONLID_SIGN_PFX": pfx}),
    })
    tsa.shutdown()
    tsa.server_close()


class Signed(unittest.TestCase):
    SIGNED = ("timestamped", "signed")

    def test_the_exe_in_the_zip_and_in_the_msi_and_the_msi_carry_the_signature(self):
        for name in self.SIGNED:
            package = packages.runs[name]
            exes = package.exes()
            with open(exes["the zip's exe"], "rb") as zipped, \
                    open(exes["the MSI's exe"], "rb") as installed:
                self.assertEqual(zipped.read(), installed.read(), f"{name}: the same exe in both")
            for what, path in [*exes.items(), ("the MSI", package.msi)]:
                with self.subTest(package=name, file=what):
                    status, said = verify(path)
                    self.assertEqual(status, 0, said)
                    self.assertRegex(said, r"Message digest algorithm +: SHA256")
                    self.assertIn("Signature verification: ok", said)
                    if name == "timestamped":
                        self.assertIn("Timestamp Server Signature verification: ok", said)
                    else:
                        self.assertIn("Timestamp is not available", said)

    def test_the_checksums_are_the_signed_files(self):
        for name in self.SIGNED:
            package = packages.runs[name]
            for path in (package.zip, package.msi):
                with self.subTest(package=name, file=os.path.basename(path)):
                    with open(path, "rb") as file:
                        digest = hashlib.sha256(file.read()).hexdigest()
                    with open(path + ".sha256") as file:
                        self.assertEqual(file.read(), f"{digest}  {os.path.basename(path)}\n")

    def test_the_password_is_in_no_output_and_no_file_and_its_file_is_gone(self):
        secret = PASSWORD.encode()
        for name in self.SIGNED:
            package = packages.runs[name]
            with self.subTest(package=name):
                self.assertNotIn(PASSWORD, package.output)
                self.assertEqual(os.listdir(package.tmp), [], "the password's file was removed")
                for folder, _, files in os.walk(package.folder):
                    for file in files:
                        with open(os.path.join(folder, file), "rb") as opened:
                            self.assertNotIn(secret, opened.read(), os.path.join(folder, file))

    def test_the_signed_exe_still_runs(self):
        exe = packages.runs["signed"].exes()["the zip's exe"]
        wine = Wine(os.path.join(paths.work, "wine"), paths.powrprof)
        wine.start()
        self.addCleanup(wine.stop)
        wine.quietly(windows_path(exe), "--version")  # fails the test unless it exits 0


class Unsigned(unittest.TestCase):
    def test_without_the_variables_nothing_is_signed_and_the_package_says_so(self):
        package = packages.runs["unsigned"]
        exes = package.exes()
        self.assertEqual(package.output.count(UNSIGNED_NOTE), 1, package.output)
        with open(exes["the zip's exe"], "rb") as zipped, open(paths.exe, "rb") as built:
            self.assertTrue(zipped.read() == built.read(), "the zip's exe is the exe as built")
        for what, path in [*exes.items(), ("the MSI", package.msi)]:
            with self.subTest(file=what):
                status, said = verify(path)
                self.assertNotEqual(status, 0, said)
                # osslsigncode words a missing signature differently in an exe and an MSI, but
                # says this of both.
                self.assertIn("Unable to extract existing signature", said)

    def test_half_of_the_variables_is_an_error_and_makes_no_package(self):
        package = packages.runs["pfx alone"]
        self.assertNotEqual(package.status, 0, package.output)
        self.assertIn("BUTTONLID_SIGN_PFX is set but BUTTONLID_SIGN_PASSWORD is not",
                      package.output)
        self.assertFalse(os.path.exists(package.zip) or os.path.exists(package.msi),
                         "no package under the release's name")


def main():
    global paths
    parser = argparse.ArgumentParser()
    parser.add_argument("--cpack", required=True)
    parser.add_argument("--config", required=True, help="the build's CPackConfig.cmake")
    parser.add_argument("--exe", required=True, help="the buttonlid.exe as built")
    parser.add_argument("--version", required=True, help="the version in the packages' names")
    parser.add_argument("--powrprof", required=True, help="the simulated power library, for Wine")
    parser.add_argument("--work", required=True, help="a folder of this test's own")
    paths, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0], "-v", *rest])


if __name__ == "__main__":
    main()
