"""Bad input from clients never takes a service down."""

import ftplib
import io
import os
import socket

from harness import SandboxTestCase, cp, form_job, fresh_name, multipart

HTTP_NAMES = ["FaxWebHost", "FaxLinkageHost", "SmsGatewayHost", "DownloadHost", "SandboxControl"]

RAW_HTTP = [
    b"\x00\xff\xfe garbage\r\n\r\n",
    b"GET\r\n\r\n",
    b"GET / HTTP/9.9\r\n\r\n",
    b"GET /" + b"A" * 70000 + b" HTTP/1.1\r\n\r\n",
    b"GET /x HTTP/1.1\r\nHost: x\r\n" + b"X-Long: " + b"B" * 70000 + b"\r\n\r\n",
    b"POST /Linkage/SMS/Send_SMS_DataFile.php HTTP/1.1\r\nContent-Length: -5\r\n\r\n",
    b"POST /Linkage/SMS/Send_SMS_DataFile.php HTTP/1.1\r\nContent-Length: 99999999999\r\n\r\n",
    b"POST /Linkage/SMS/Send_SMS_DataFile.php HTTP/1.1\r\nContent-Length: 100\r\n\r\nshort",
    b"POST /knobs HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n",
    b"GET /xgi-bin/lumofax/user_report?uan=%ZZ&jobno=\xff\xfe HTTP/1.1\r\n"
    b"Cookie: LFSESSION=uid=kr/1/zz; ;;=;LFACCT\r\n\r\n",
    b"GET /xgi-bin/lumofax/login?&&&=&User&Password=%%%\x85\xa0 HTTP/1.1\r\n\r\n",
    b"GET /%2e%2e/%2e%2e/%2e%2e/etc/passwd HTTP/1.1\r\n\r\n",
]

RAW_FTP = [
    b"\x00\xff\xfe\r\n",
    b"USER " + b"u" * 5000 + b"\r\n",
    b"PASS before USER\r\n",
    b"USER demo\r\nPASS demo1234\r\nLIST ../../../*\r\nNLST [\r\nRETR /etc/passwd\r\n"
    b"CWD ..\r\nDELE ../../state.json\r\nSTOR ../../escape.csv\r\nMDTM nothing\r\n"
    b"SIZE *\r\nPORT 8,8,8,8,0,21\r\nSITE CHMOD 777 x\r\nREST -1\r\nMKD \xff\xfe\r\nQUIT\r\n",
]


def poke(hostport, payload):
    host, port = hostport
    with socket.create_connection((host, port), timeout=5) as s:
        try:
            s.sendall(payload)
            s.shutdown(socket.SHUT_WR)
            while s.recv(65536):
                pass
        except OSError:
            pass  # the service may close on us; what matters is that it lives on


class Robustness(SandboxTestCase):
    def test_garbage_on_every_port(self):
        for name in HTTP_NAMES:
            for payload in RAW_HTTP:
                with self.subTest(name=name, payload=payload[:40]):
                    poke(self.sb.hostport(name), payload)
        for name in ("FaxSubmitHost", "FaxReportHost"):
            for payload in RAW_FTP:
                with self.subTest(name=name, payload=payload[:40]):
                    poke(self.sb.hostport(name), payload)
        self.assert_all_alive()
        self.assertFalse(os.path.exists(os.path.join(self.sb.state, "escape.csv")))

    def test_odd_submission_files_and_multipart_bodies(self):
        for data in (b"\r\n" * 1000, os.urandom(5000), b"form_wonpyo,\xff\xff,\x81\r\n<nnnn>\r\n",
                     b"\r", b"\n", cp(form_job("0" * 200) * 50)):
            self.sb.submit(fresh_name(), data)
        body, ctype = multipart([("DataFile", os.urandom(3000), b'a"b\r\nX: y', "x")])
        for b, ct in ((body, ctype), (os.urandom(2000), ctype),
                      (body.replace(b"\r\n", b"\n"), ctype),
                      (b"--b\r\n\r\n--b--\r\n", 'multipart/form-data; boundary="b"')):
            r, _ = self.sb.http("SmsGatewayHost", "POST", "/Linkage/SMS/Send_SMS_DataFile.php",
                                b, {"Content-Type": ct})
            self.assertIn(r.status, (200, 400))
        self.assert_all_alive()

    def assert_all_alive(self):
        self.assertEqual(self.sb.control("GET", "/health")[0], 200)
        for name in ("FaxSubmitHost", "FaxReportHost"):
            self.sb.ftp(name).quit()
        r, cookies = self.sb.login()
        self.assertEqual(len(cookies), 2)
        r, _ = self.sb.http("DownloadHost", "GET", "/Download/OruFAX/OruFAX_Version.ini")
        self.assertEqual(r.status, 200)
        job = self.sb.submit(fresh_name(), cp(form_job("0212345670")))
        self.assertEqual(len(job), 1)
        with open(os.path.join(self.sb.state, "sandbox.log"), encoding="utf-8") as f:
            log = f.read()
        at = log.find("Traceback")
        self.assertEqual(at, -1, "an unhandled error in the sandbox's own code:\n"
                         + log[max(0, at - 300):at + 1500])


# Requests each service does not serve, and the answers it gives them (status, body).
# HEAD is answered as GET without the body; the fax service's hosts take escapes in the
# path, the control endpoint matches the path as it was sent.
UNSERVED = [
    ("FaxWebHost", "GET", "/nothing", 404, b"Not found: /nothing\r\n"),
    ("FaxWebHost", "POST", "/home", 404, b"Not found: /home\r\n"),
    ("FaxWebHost", "GET", "/h%6Fme", 200, "솔베인 루모팩스 (시험 서버)".encode("utf-8")),
    ("FaxWebHost", "HEAD", "/home", 200, b""),
    ("FaxWebHost", "HEAD", "/nothing", 404, b""),
    ("FaxLinkageHost", "GET", "/Linkage/LumoFax/Report_Fax_Block.php", 404,
     b"Not found: /Linkage/LumoFax/Report_Fax_Block.php\r\n"),
    ("SmsGatewayHost", "GET", "/Linkage/SMS/Send_SMS_DataFile.php", 404,
     b"Not found: /Linkage/SMS/Send_SMS_DataFile.php\r\n"),
    ("SmsGatewayHost", "POST", "/Web/Login_Check.php", 404, b"Not found: /Web/Login_Check.php\r\n"),
    ("DownloadHost", "POST", "/Download/OruFAX/OruFAX_Version.ini", 405, b"Only GET\r\n"),
    ("DownloadHost", "GET", "/Download/%2e%2e/state.json", 404, b"Not found\r\n"),
    ("DownloadHost", "GET", "/Download/OruFAX/none.ini", 404, b"Not found: /Download/OruFAX/none.ini\r\n"),
    ("DownloadHost", "HEAD", "/Download/OruFAX/OruFAX_Version.ini", 200, b""),
    ("SandboxControl", "GET", "/nothing", 404, b'{\n "error": "unknown path"\n}\n'),
    ("SandboxControl", "POST", "/health", 404, b'{\n "error": "unknown path"\n}\n'),
    ("SandboxControl", "GET", "/h%65alth", 404, b'{\n "error": "unknown path"\n}\n'),
    ("SandboxControl", "GET", "/jobs/123", 404, b'{\n "error": "unknown path"\n}\n'),
    ("SandboxControl", "GET", "/jobs/99999999", 404, b'{\n "error": "no such job"\n}\n'),
    ("SandboxControl", "GET", "/sms/S999999", 404, b'{\n "error": "no such batch or part"\n}\n'),
    ("SandboxControl", "HEAD", "/health", 501, b""),
]


class Routing(SandboxTestCase):
    def test_requests_a_service_does_not_serve(self):
        for name, method, path, status, body in UNSERVED:
            with self.subTest(name=name, method=method, path=path):
                r, data = self.sb.http(name, method, path, b"" if method == "POST" else None)
                self.assertEqual(r.status, status)
                if name == "FaxWebHost" and status == 200 and method == "GET":
                    self.assertIn(body, data)
                else:
                    self.assertEqual(data, body)
