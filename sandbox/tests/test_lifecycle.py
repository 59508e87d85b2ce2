"""Start-up, endpoints file, accounts on the command line, restart, stop."""

import os
import shutil
import signal
import subprocess
import tempfile
import unittest

from harness import PYTHON, SANDBOX, Sandbox, cp, form_job, fresh_name, read_endpoints

HOST_NAMES = ["FaxSubmitHost", "FaxReportHost", "FaxWebHost", "FaxLinkageHost",
              "SmsGatewayHost", "DownloadHost"]


class StartAndStop(unittest.TestCase):
    def test_ready_endpoints_restart_and_clean_stop(self):
        sb = Sandbox().start()
        try:
            ep = sb.ep
            for name in HOST_NAMES + ["SandboxControl"]:
                self.assertRegex(ep[name], r"^127\.0\.0\.1:\d+$", name)
            ports = [ep[n] for n in HOST_NAMES + ["SandboxControl"]]
            self.assertEqual(len(set(ports)), len(ports), "every service has its own port")
            for name in ("HomePageUrl", "RemoteSupportUrl"):
                self.assertTrue(ep[name].startswith("http://127.0.0.1:"), name)
                host, _, path = ep[name][len("http://"):].partition("/")
                r, body = sb.http("FaxWebHost", "GET", "/" + path)
                self.assertEqual(r.status, 200, name)
            self.assertTrue(ep["SupportPhone"])
            unknown = [k for k in ep if k not in HOST_NAMES + ["HomePageUrl", "RemoteSupportUrl",
                                                               "SupportPhone"]]
            self.assertTrue(all(k.startswith("Sandbox") for k in unknown), unknown)

            name = fresh_name()
            job = sb.submit(name, cp(form_job("0212345670")))[0]
            self.assertEqual(sb.stop(), 0, "SIGTERM ends it with status 0")
            self.assertEqual(sb.proc.stdout.read() if not sb.proc.stdout.closed else b"", b"")

            # the same state folder again: jobs, mailbox and numbering go on
            again = Sandbox(state=sb.state).start()
            try:
                self.assertIn(job, again.mailbox())
                second = again.submit(fresh_name(), cp(form_job("0212345670")))[0]
                self.assertEqual(int(second), int(job) + 1)
            finally:
                again.stop()
        finally:
            sb.cleanup()

    def test_stdout_is_exactly_ready_and_both_signals_stop_it(self):
        state = tempfile.mkdtemp()
        try:
            for sig in (signal.SIGTERM, signal.SIGINT):
                with self.subTest(sig=sig):
                    p = subprocess.Popen([PYTHON, SANDBOX, "--state", state + "/s",
                                          "--endpoints-file", state + "/ep"],
                                         stdout=subprocess.PIPE, stderr=subprocess.PIPE)
                    self.assertEqual(p.stdout.readline(), b"ready\n")
                    p.send_signal(sig)
                    out, err = p.communicate(timeout=20)
                    self.assertEqual((out, err), (b"", b""))
                    self.assertEqual(p.returncode, 0)
        finally:
            shutil.rmtree(state)

    def test_bad_command_lines_are_refused(self):
        state = tempfile.mkdtemp()
        try:
            for extra in (["--account", "nocolon"], ["--sms-account", "id:pw"],
                          ["--report-delay", "-1"], ["--knob", "nosuch=1"],
                          ["--knob", "stall_before=3"]):
                p = subprocess.run([PYTHON, SANDBOX, "--state", state + "/s", "--endpoints-file",
                                    state + "/ep"] + extra, capture_output=True, timeout=30)
                self.assertNotEqual(p.returncode, 0, extra)
                self.assertEqual(p.stdout, b"", extra)
        finally:
            shutil.rmtree(state)


class AccountsFromTheCommandLine(unittest.TestCase):
    def test_accounts_replace_the_demo_accounts(self):
        sb = Sandbox("--account", "alice:pw:with:colons", "--account", "상회:비밀",
                     "--sms-account", "smsa:spw:02-1234-5678,01099998888",
                     "--sms-account", "empty:epw:").start()
        try:
            import ftplib
            with self.assertRaises(ftplib.error_perm):
                sb.ftp(user="demo", pw="demo1234")
            sb.ftp(user="alice", pw="pw:with:colons").quit()
            # the Korean account logs in with its CP949 bytes
            korean = sb.ftp(user=cp("상회").decode("latin-1"), pw=cp("비밀").decode("latin-1"))
            korean.quit()
            r, cookies = sb.login(cp("상회"), cp("비밀"))
            self.assertEqual(len(cookies), 2)
            r, cookies = sb.login(b"demo", b"demo1234")
            self.assertEqual(cookies, [])
            r, _ = sb.http("FaxLinkageHost", "POST", "/Linkage/LumoFax/Report_Fax_Block.php",
                           b"UserID=smsa&Action=ORU",
                           {"Content-Type": "application/x-www-form-urlencoded"})
            self.assertEqual(r.getheader("RESULT"), "OK")
        finally:
            sb.cleanup()


if __name__ == "__main__":
    unittest.main()
