"""Download server files and the fault knobs, seen from the clients' side."""

import ftplib
import hashlib
import http.client
import io
import os
import re
import shutil
import socket
import subprocess
import tempfile
import time
import unittest

from harness import SandboxTestCase, cp, form_job, fresh_name

VERSION = "/Download/OruFAX/OruFAX_Version.ini"
SETUP = "/Download/OruFAX/OruFAX_Setup.exe"
MANIFEST = "/Download/OruFAX/OruFAX_Manifest.ini"
NOTICE = "/Download/LumoFAX/Notice/"


def ed25519_verify(pub_hex, message, signature):
    """Checks the signature with OpenSSL, a verifier we did not write."""
    work = tempfile.mkdtemp()
    try:
        der = bytes.fromhex("302a300506032b6570032100") + bytes.fromhex(pub_hex)
        paths = {n: os.path.join(work, n) for n in ("pub.der", "msg", "sig")}
        for n, data in (("pub.der", der), ("msg", message), ("sig", signature)):
            with open(paths[n], "wb") as f:
                f.write(data)
        p = subprocess.run(["openssl", "pkeyutl", "-verify", "-pubin", "-keyform", "DER",
                            "-inkey", paths["pub.der"], "-rawin", "-in", paths["msg"],
                            "-sigfile", paths["sig"]], capture_output=True)
        return p.returncode == 0
    finally:
        shutil.rmtree(work)


class Downloads(SandboxTestCase):
    def get(self, path):
        return self.sb.http("DownloadHost", "GET", path)

    def test_seeded_files(self):
        r, body = self.get(VERSION)
        self.assertEqual((r.status, body.strip()), (200, b"2015101601"))
        r, body = self.get(NOTICE + "NoticeInfo.ini")
        fields = body.decode().strip().split("|")
        self.assertEqual(fields[0], "Y")
        r, page = self.get(NOTICE + fields[1])
        self.assertEqual(r.status, 200)
        self.assertIn("공지".encode("utf-8"), page)
        for path in ("/Download/../state.json", "/Download/%2e%2e/%2e%2e/state.json",
                     "/Download/OruFAX/", "/nothing"):
            with self.subTest(path):
                self.assertEqual(self.get(path)[0].status, 404)

    @unittest.skipIf(shutil.which("openssl") is None, "openssl is not installed")
    def test_installer_signature_follows_the_installer(self):
        key = self.sb.ep["SandboxSigningKey"]
        with open(os.path.join(self.sb.state, "download", "signing-public-key.hex")) as f:
            self.assertEqual(f.read().strip(), key)
        _, setup = self.get(SETUP)
        _, sig = self.get(SETUP + ".sig")
        self.assertEqual(len(sig), 64)
        self.assertTrue(ed25519_verify(key, setup, sig))
        self.assertFalse(ed25519_verify(key, setup + b"x", sig))

        # a test replaces the installer and drops the signature: a fresh one is made
        local = os.path.join(self.sb.state, "download", *SETUP.strip("/").split("/"))
        with open(local, "wb") as f:
            f.write(b"new installer")
        os.remove(local + ".sig")
        _, sig = self.get(SETUP + ".sig")
        self.assertTrue(ed25519_verify(key, b"new installer", sig))
        with open(local, "wb") as f:
            f.write(b"newer installer")
        self.assertEqual(self.sb.control("POST", "/resign")[0], 200)
        _, sig = self.get(SETUP + ".sig")
        self.assertTrue(ed25519_verify(key, b"newer installer", sig))

    @unittest.skipIf(shutil.which("openssl") is None, "openssl is not installed")
    def test_manifest_names_the_served_release_and_is_signed(self):
        key = self.sb.ep["SandboxSigningKey"]
        folder = os.path.join(self.sb.state, "download", "Download", "OruFAX")
        with open(os.path.join(folder, "OruFAX_Version.ini"), "rb") as f:
            seeded_version = f.read()
        try:
            with open(os.path.join(folder, "OruFAX_Version.ini"), "wb") as f:
                f.write(b" 2015101602\r\n")
            _, setup = self.get(SETUP)
            r, manifest = self.get(MANIFEST)
            self.assertEqual(r.status, 200)
            self.assertEqual(manifest, ("OruFaxUpdateManifest=1\r\nVersion=2015101602\r\nInstallerSize=%d\r\n"
                                        "InstallerSHA256=%s\r\n" % (len(setup), hashlib.sha256(setup).hexdigest())
                                        ).encode())
            _, sig = self.get(MANIFEST + ".sig")
            self.assertTrue(ed25519_verify(key, manifest, sig))
            # a manifest a test puts there is served and signed as it is
            with open(os.path.join(folder, "OruFAX_Manifest.ini"), "wb") as f:
                f.write(b"an old release's manifest")
            self.assertEqual(self.get(MANIFEST)[1], b"an old release's manifest")
            self.assertTrue(ed25519_verify(key, b"an old release's manifest", self.get(MANIFEST + ".sig")[1]))
            os.remove(os.path.join(folder, "OruFAX_Manifest.ini"))
            with open(os.path.join(folder, "OruFAX_Version.ini"), "wb") as f:
                f.write(b"<html>")
            self.assertEqual(self.get(MANIFEST)[0].status, 404)
        finally:
            with open(os.path.join(folder, "OruFAX_Version.ini"), "wb") as f:
                f.write(seeded_version)

    def test_redirect_installer_moves_the_installer_alone(self):
        self.sb.knobs(redirect_installer="file:///etc/passwd")
        try:
            r, _ = self.get(SETUP)
            self.assertEqual((r.status, r.getheader("Location")), (302, "file:///etc/passwd"))
            for path in (SETUP + ".sig", MANIFEST, VERSION):
                with self.subTest(path):
                    self.assertEqual(self.get(path)[0].status, 200)
        finally:
            self.sb.knobs(redirect_installer="")

    def test_files_changed_in_the_state_folder_are_served(self):
        local = os.path.join(self.sb.state, "download", *VERSION.strip("/").split("/"))
        with open(local, "rb") as f:
            seeded = f.read()
        try:
            with open(local, "wb") as f:
                f.write(b"  2147483647\r\n")
            self.assertEqual(self.get(VERSION)[1], b"  2147483647\r\n")
        finally:
            with open(local, "wb") as f:
                f.write(seeded)


class SeededInstaller(SandboxTestCase):
    """A sandbox of its own: the other tests replace the installer."""

    def test_seeded_installer_only_leaves_a_mark(self):
        _, setup = self.sb.http("DownloadHost", "GET", SETUP)
        work = tempfile.mkdtemp()
        try:
            program = os.path.join(work, "OruFAX_Setup.exe")
            with open(program, "wb") as f:
                f.write(setup)
            os.chmod(program, 0o755)
            runs = os.path.join(self.sb.state, "installer-runs.log")
            before = open(runs, encoding="utf-8").read() if os.path.exists(runs) else ""
            subprocess.run([program], cwd=work, check=True, timeout=30)
            with open(runs, encoding="utf-8") as f:
                added = f.read()[len(before):]
            self.assertRegex(added, r"^\d{4}/\d\d/\d\d \d\d:\d\d:\d\d " + re.escape(work) + "\n$")
            self.assertEqual(sorted(os.listdir(work)), ["OruFAX_Setup.exe"], "it writes nothing beside itself")
        finally:
            shutil.rmtree(work)


class HttpKnobs(SandboxTestCase):
    def test_status_redirect_and_drop(self):
        self.sb.knobs(http_status={"download": 503})
        r, _ = self.sb.http("DownloadHost", "GET", VERSION)
        self.assertEqual(r.status, 503)
        r, _ = self.sb.http("FaxWebHost", "GET", "/home")
        self.assertEqual(r.status, 200, "other services are untouched")

        self.sb.knobs(http_status={"download": 0}, redirect={"all": "http://127.0.0.1:9/x"})
        r, _ = self.sb.http("FaxWebHost", "GET", "/home")
        self.assertEqual((r.status, r.getheader("Location")), (302, "http://127.0.0.1:9/x"))

        self.sb.reset_knobs()
        self.sb.knobs(**{"drop_after.download": 5})
        with self.assertRaises(http.client.IncompleteRead) as cm:
            self.sb.http("DownloadHost", "GET", VERSION)
        self.assertEqual(cm.exception.partial, b"20151")

    def test_drop_half_way(self):
        self.sb.knobs(drop_mid={"download": 1})
        with self.assertRaises(http.client.IncompleteRead) as cm:
            self.sb.http("DownloadHost", "GET", VERSION)
        self.assertEqual(cm.exception.partial, b"201510", "half of the 12 bytes, then the end")
        r, _ = self.sb.http("FaxWebHost", "GET", "/home")
        self.assertEqual(r.status, 200, "other services are untouched")

    def test_rate_paces_the_body(self):
        local = os.path.join(self.sb.state, "download", "Download", "paced.bin")
        payload = os.urandom(6000)
        with open(local, "wb") as f:
            f.write(payload)
        try:
            self.sb.knobs(rate={"download": 3000})
            host, port = self.sb.hostport("DownloadHost")
            c = http.client.HTTPConnection(host, port, timeout=30)
            started = time.monotonic()
            c.request("GET", "/Download/paced.bin")
            r = c.getresponse()
            self.assertEqual(r.getheader("Content-Length"), "6000")
            first = r.read(300)
            first_at = time.monotonic() - started
            rest = r.read()
            whole_at = time.monotonic() - started
            c.close()
            self.assertEqual(first + rest, payload)
            # 6000 bytes at 3000 a second take two seconds at the least; the first piece
            # comes long before the end.
            self.assertGreaterEqual(whole_at, 1.8)
            self.assertLess(first_at, whole_at - 1.0)
        finally:
            os.remove(local)

    def test_stall_longer_than_the_client_waits(self):
        self.sb.knobs(stall_before={"web": 30})
        with self.assertRaises(socket.timeout):
            self.sb.http("FaxWebHost", "GET", "/home", timeout=0.5)
        self.sb.knobs(stall_before={"web": 0}, stall_mid={"download": 30}, stall_at={"download": 4})
        host, port = self.sb.hostport("DownloadHost")
        c = http.client.HTTPConnection(host, port, timeout=0.5)
        c.request("GET", VERSION)
        r = c.getresponse()
        self.assertEqual(r.read(4), b"2015", "the first bytes come before the stall")
        with self.assertRaises(socket.timeout):
            r.read()
        c.close()


class FtpKnobs(SandboxTestCase):
    def setUp(self):
        super().setUp()
        self.payload = os.urandom(1 << 20)
        f = self.sb.ftp()
        f.storbinary("STOR big.bin", io.BytesIO(self.payload))
        f.quit()

    def retr(self, f):
        buf = io.BytesIO()
        try:
            f.retrbinary("RETR big.bin", buf.write)
            return buf.getvalue(), None
        except Exception as err:
            return buf.getvalue(), err

    def test_refused_login(self):
        self.sb.knobs(refuse_login=["submit"])
        with self.assertRaises(ftplib.error_perm) as cm:
            self.sb.ftp()
        self.assertTrue(str(cm.exception).startswith("530"))
        self.sb.ftp("FaxReportHost").quit()

    def test_dropped_download_and_upload(self):
        self.sb.knobs(drop_after={"submit": 100000})
        data, err = self.retr(self.sb.ftp())
        self.assertIsNotNone(err)
        self.assertEqual(data, self.payload[:100000])

        f = self.sb.ftp()
        with self.assertRaises((OSError, EOFError, ftplib.Error)):
            f.storbinary("STOR cut.bin", io.BytesIO(self.payload))
        f.close()
        self.sb.reset_knobs()
        f = self.sb.ftp()
        self.assertNotIn("cut.bin", f.nlst(), "an incomplete upload is not kept")
        f.quit()

    def test_dropped_listing_and_submission(self):
        self.sb.submit(fresh_name(), cp(form_job("0212345670")))
        self.sb.knobs(drop_after={"report": 10})
        f = self.sb.ftp("FaxReportHost")
        with self.assertRaises((OSError, EOFError, ftplib.Error)):
            f.retrlines("LIST *", lambda _: None)
        f.close()
        self.sb.knobs(drop_after={"report": 0, "submit": 20})
        name = fresh_name()
        with self.assertRaises((OSError, EOFError, ftplib.Error)):
            self.sb.submit(name, cp(form_job("0212345670") * 3))
        self.sb.reset_knobs()
        f = self.sb.ftp()
        self.assertEqual(f.nlst(name[:-4] + ".xip.*"), [], "a cut submission gets no job")
        f.quit()

    def test_stalls(self):
        self.sb.knobs(stall_mid={"submit": 30})
        f = self.sb.ftp(timeout=0.5)
        data, err = self.retr(f)
        self.assertIsInstance(err, socket.timeout)
        self.assertEqual(data, self.payload[:len(data)])
        self.assertLess(len(data), len(self.payload))
        f.close()
        self.sb.reset_knobs()
        self.sb.knobs(stall_before={"report": 30})
        with self.assertRaises(socket.timeout):
            self.sb.ftp("FaxReportHost", timeout=0.5)


class Control(SandboxTestCase):
    def test_bad_knob_calls_change_nothing(self):
        before = self.sb.control("GET", "/knobs")[1]
        for body in (b'{"nosuch": 1}', b'{"stall_before": {"nosuchservice": 1}}',
                     b'{"report_delay": -1}', b'{"http_status": {"web": 42}}',
                     b'{"redirect": {"web": "ftp://x"}}', b'{"days_back": 10, "dos_listing": 7}',
                     b"stall_before=3", b"[1,2]", b"{not json"):
            with self.subTest(body):
                status, out = self.sb.control("POST", "/knobs", body)
                self.assertEqual(status, 400)
                self.assertIn("error", out)
        self.assertEqual(self.sb.control("GET", "/knobs")[1], before)
        status, out = self.sb.control("POST", "/knobs", b"stall_before.web=2&refuse_login=web,sms")
        self.assertEqual((status, out["stall_before"], out["refuse_login"]),
                         (200, {"web": 2.0}, ["web", "sms"]))
