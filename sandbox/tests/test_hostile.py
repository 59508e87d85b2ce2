"""The knobs of a hostile server: answers without end, answers that claim a huge size,
and answers that trickle."""

import ftplib
import http.client
import time

from harness import SandboxTestCase, cp, form_job, fresh_name


class Hostile(SandboxTestCase):
    def _report_name(self):
        job = self.sb.submit(fresh_name(), cp(form_job("0212345670")))[0]
        return self.sb.mailbox()[job][0]

    def _read_ftp(self, command, at_most):
        """Bytes of an FTP data transfer, up to `at_most`; then the client gives up."""
        f = self.sb.ftp("FaxReportHost")
        got = bytearray()
        try:
            f.voidcmd("TYPE I")
            with f.transfercmd(command) as conn:
                while len(got) < at_most:
                    piece = conn.recv(65536)
                    if not piece:
                        break
                    got += piece
        finally:
            f.close()
        return bytes(got)

    def test_endless_listing_and_download_go_on_past_any_size(self):
        name = self._report_name()
        self.sb.knobs(**{"endless.report": 1})
        for command in ("LIST *", "NLST *", "RETR " + name):
            with self.subTest(command=command):
                data = self._read_ftp(command, 4 * 1024 * 1024)
                self.assertGreaterEqual(len(data), 4 * 1024 * 1024)
        listing = self._read_ftp("LIST *", 100000)
        self.assertIn(b" mbx", listing.split(b"\r\n")[0])
        self.sb.reset_knobs()
        self.sb.mailbox()  # the services still answer

    def test_claimed_size_is_listed_sized_and_sent(self):
        name = self._report_name()
        self.sb.knobs(**{"claim_size.report": 3000000})
        f = self.sb.ftp("FaxReportHost")
        try:
            f.voidcmd("TYPE I")
            self.assertEqual(f.size(name), 3000000)
            lines = []
            f.retrlines("LIST *", lines.append)
            self.assertEqual(len(lines), 1)
            self.assertIn(" 3000000 ", lines[0])
        finally:
            f.quit()
        data = self._read_ftp("RETR " + name, 10 ** 9)
        self.assertEqual(len(data), 3000000)
        self.assertTrue(data.startswith(b"SOLVANE"))

    def test_http_answers_without_end_and_with_a_huge_length(self):
        host, port = self.sb.hostport("DownloadHost")
        path = "/Download/LumoFAX/Notice/NoticeInfo.ini"
        for knob, length in (("endless.download", None), ("claim_size.download", "4294967296")):
            with self.subTest(knob=knob):
                self.sb.knobs(**{knob: 1 if length is None else int(length)})
                c = http.client.HTTPConnection(host, port, timeout=10)
                try:
                    c.request("GET", path)
                    r = c.getresponse()
                    self.assertEqual(r.getheader("Content-Length"), length)
                    data = r.read(2 * 1024 * 1024)
                    self.assertEqual(len(data), 2 * 1024 * 1024)
                    self.assertTrue(data.startswith(b"Y|notice.html|560|400\r\n"))
                finally:
                    c.close()
                self.sb.reset_knobs()
        self.sb.mailbox()  # the services still answer

    def test_rate_paces_ftp_data(self):
        self._report_name()
        self.sb.knobs(**{"rate.report": 20, "endless.report": 1})
        start = time.monotonic()
        data = self._read_ftp("NLST *", 20)
        took = time.monotonic() - start
        self.assertGreaterEqual(len(data), 20)
        self.assertGreater(took, 0.7)
