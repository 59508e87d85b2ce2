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
