"""Starts fax-sandbox as a process and offers small protocol helpers.

Tests talk to the sandbox only through its network protocols (ftplib,
http.client, urllib) and read its state folder where the README says a test
may look."""

import ftplib
import http.client
import io
import json
import os
import re
import select
import shutil
import signal
import subprocess
import tempfile
import unittest
import urllib.request

HERE = os.path.dirname(os.path.abspath(__file__))
SANDBOX = os.path.join(os.path.dirname(HERE), "fax-sandbox")
PYTHON = "/usr/bin/python3"
START_LIMIT = 30  # seconds; only a guard against a hung start, not a measurement


class Sandbox:
    def __init__(self, *args, state=None):
        self.owns_state = state is None
        self.state = state or tempfile.mkdtemp(prefix="fax-sandbox-test-")
        self.args = list(args)
        self.proc = None
        self.ep = {}

    def start(self):
        self.endpoints_file = os.path.join(self.state, "..",
                                           os.path.basename(self.state) + ".endpoints")
        self.proc = subprocess.Popen(
            [PYTHON, SANDBOX, "--state", self.state, "--endpoints-file", self.endpoints_file]
            + self.args, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        ready, _, _ = select.select([self.proc.stdout], [], [], START_LIMIT)
        line = self.proc.stdout.readline() if ready else b""
        if line != b"ready\n":
            self.proc.kill()
            err = self.proc.stderr.read().decode("utf-8", "replace")
            raise RuntimeError("sandbox did not start: %r %s" % (line, err))
        self.ep = read_endpoints(self.endpoints_file)
        return self

    def stop(self):
        if self.proc and self.proc.poll() is None:
            self.proc.send_signal(signal.SIGTERM)
            try:
                self.proc.wait(20)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        code = self.proc.returncode if self.proc else None
        if self.proc:
            self.proc.stdout.close()
            self.proc.stderr.close()
        return code

    def cleanup(self):
        self.stop()
        if self.owns_state:
            shutil.rmtree(self.state, ignore_errors=True)
            try:
                os.remove(self.endpoints_file)
            except OSError:
                pass

    # addresses
    def hostport(self, name):
        host, port = self.ep[name].rsplit(":", 1)
        return host, int(port)

    # control
    def control(self, method, path, body=None):
        host, port = self.hostport("SandboxControl")
        c = http.client.HTTPConnection(host, port, timeout=30)
        c.request(method, path, body=body)
        r = c.getresponse()
        data = r.read()
        c.close()
        return r.status, json.loads(data.decode("utf-8"))

    def knobs(self, **values):
        status, out = self.control("POST", "/knobs", json.dumps(values).encode())
        if status != 200:
            raise AssertionError("knob call failed: %s" % out)
        return out

    def reset_knobs(self):
        self.control("POST", "/knobs/reset")

    # FTP
    def ftp(self, which="FaxSubmitHost", user="demo", pw="demo1234", timeout=30):
        host, port = self.hostport(which)
        f = ftplib.FTP(timeout=timeout, encoding="latin-1")
        try:
            f.connect(host, port)
            f.login(user, pw)
        except Exception:
            f.close()
            raise
        return f

    def submit(self, name, data, user="demo", pw="demo1234"):
        f = self.ftp("FaxSubmitHost", user, pw)
        try:
            f.storbinary("STOR " + name, io.BytesIO(data))
            names = f.nlst(name[:-4] + ".xip.*")
            f.quit()
        finally:
            f.close()
        return [n[len(name[:-4] + ".xip."):] for n in names]

    def mailbox(self, user="demo", pw="demo1234"):
        """{job: (mailbox name, raw LIST line)} read by the job and name rules."""
        f = self.ftp("FaxReportHost", user, pw)
        try:
            lines = []
            f.retrlines("LIST *", lines.append)
        finally:
            f.quit()
        out = {}
        for line in lines:
            j = line.find("J")
            m = line.find("mbx")
            job = line[j + 1:j + 9] if j >= 0 else line[:8]
            name = line[m:m + 10] if m >= 0 else line[:10]
            out[job] = (name, line)
        return out

    def fetch_report(self, job, user="demo", pw="demo1234"):
        name = self.mailbox(user, pw)[job][0]
        f = self.ftp("FaxReportHost", user, pw)
        try:
            buf = io.BytesIO()
            f.retrbinary("RETR " + name, buf.write)
        finally:
            f.quit()
        return buf.getvalue()

    # HTTP
    def http(self, name, method, target, body=None, headers=None, timeout=30):
        """target is bytes or str and goes on the request line as it is."""
        host, port = self.hostport(name)
        if isinstance(target, str):
            target = target.encode("latin-1")
        c = RawConnection(host, port, timeout=timeout)
        try:
            c.putrequest(method, target.decode("latin-1"), skip_accept_encoding=True)
            for k, v in (headers or {}).items():
                c.putheader(k, v)
            if body is not None:
                c.putheader("Content-Length", str(len(body)))
            c.endheaders(body)
            r = c.getresponse()
            data = r.read()
        finally:
            c.close()
        return r, data

    def login(self, user=b"demo", pw=b"demo1234"):
        host = self.ep["FaxWebHost"].encode()
        target = (b"/xgi-bin/lumofax/login?success=./&failure=./&domain=domain=" + host
                  + b"&User=" + user + b"&Password=" + pw)
        r, _ = self.http("FaxWebHost", "GET", target)
        return r, [v.split(";")[0] for k, v in r.getheaders() if k.lower() == "set-cookie"]


class RawConnection(http.client.HTTPConnection):
    """Sends the request line byte for byte, as a client that puts CP949
    bytes into URLs does."""

    def _encode_request(self, request):
        return request.encode("latin-1")

    def _validate_path(self, url):
        pass


def read_endpoints(path):
    out = {}
    with open(path, "r", encoding="utf-8") as f:
        for line in f:
            line = line.rstrip("\n")
            if not line or line.startswith("#"):
                continue
            k, sep, v = line.partition("=")
            if not sep:
                raise AssertionError("endpoints line without '=': %r" % line)
            out[k] = v
    return out


def parse_report(data):
    """Reads a report the way the client does: markers, counts, and the
    destination table by byte offsets from REFERENCE."""
    out = {"started": False, "user_file": None, "sent": None, "cancelled": None,
           "total": None, "dests": [], "headers": 0}
    lines = data.split(b"\r\n")
    if lines and lines[-1] == b"":
        lines.pop()
    p = 0
    state = "before"
    for i, line in enumerate(lines):
        if b"SOLVANE" in line and b"REPORT" in line:
            out["started"] = True
        if out["started"]:
            if b"User's Filename:" in line:
                out["user_file"] = line.replace(b"User's Filename:", b"").strip().decode("cp949")
            if b",     Cancelled " in line:
                rest = line.replace(b"Sent ", b"").replace(b"     Cancelled ", b"")
                sent, _, cancelled = rest.partition(b",")
                out["sent"], out["cancelled"] = sent.strip().decode(), cancelled.strip().decode()
                nxt = lines[i + 1] if i + 1 < len(lines) else b""
                out["total"] = nxt.replace(b"Total ", b"").strip().decode()
        if b"STAT  DATE  TIME" in line:
            state = "header"
            p = line.find(b"REFERENCE") + 1
            out["headers"] += 1
        elif state == "table" and len(line) > 50 and b" PAGE " not in line:
            fax = line[p + 20:p + 36].replace(b" ", b"").decode("cp949")
            code = line[p + 36:p + 40].decode("cp949")
            when = line[p + 42:p + 53].decode("cp949")
            out["dests"].append((fax, code, when))
        if state == "header":
            state = "table"
    return out


def multipart(parts, boundary="----sandboxtestboundary7d9"):
    """parts: (name, value bytes, filename or None, content type or None)."""
    body = b""
    for name, value, filename, ctype in parts:
        body += b"--" + boundary.encode() + b"\r\n"
        disp = b'Content-Disposition: form-data; name="' + name.encode() + b'"'
        if filename is not None:
            disp += b'; filename="' + filename + b'"'
        body += disp + b"\r\n"
        if ctype:
            body += b"Content-Type: " + ctype.encode() + b"\r\n"
        body += b"\r\n" + value + b"\r\n"
    body += b"--" + boundary.encode() + b"--\r\n"
    return body, "multipart/form-data; boundary=" + boundary


class SandboxTestCase(unittest.TestCase):
    """One sandbox per test class; knobs are reset before each test."""
    sandbox_args = ()

    @classmethod
    def setUpClass(cls):
        cls.sb = Sandbox(*cls.sandbox_args).start()

    @classmethod
    def tearDownClass(cls):
        try:
            with open(os.path.join(cls.sb.state, "sandbox.log"), encoding="utf-8") as f:
                log = f.read()
        finally:
            cls.sb.cleanup()
        at = log.find("Traceback")
        if at >= 0:
            raise AssertionError("the sandbox logged an unhandled error:\n"
                                 + log[max(0, at - 300):at + 2000])

    def setUp(self):
        self.sb.reset_knobs()


_counter = [0]


def fresh_name(code="WP"):
    """A new submission file name of the usual form for each call."""
    _counter[0] += 1
    return "%s_%012d.csv" % (code, 151016000000 + os.getpid() % 1000 * 1000 + _counter[0])


def cp(text):
    return text.encode("cp949")


def form_job(fax, name="", data=('"a","b"',), form="form_wonpyo"):
    third = name or fax
    out = "%s,%s,%s\r\n" % (form, fax, third)
    for d in data:
        out += d + "\r\n"
    return out + "<nnnn>\r\n"


__all__ = ["Sandbox", "SandboxTestCase", "parse_report", "multipart", "fresh_name", "cp",
           "form_job", "read_endpoints", "re"]
