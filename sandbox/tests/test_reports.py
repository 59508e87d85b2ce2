"""Report mailbox and report text, read by the client's rules."""

import ftplib
import io
import re
import time

from harness import SandboxTestCase, cp, form_job, fresh_name, parse_report

# last digit of the fax number -> status, first submission and resend
RULE = {"0": "SENT", "1": "SENT", "2": "SENT", "3": "SENT", "4": "SENT", "5": "SENT",
        "6": "BUSY", "7": "NOAN", "8": "INVD", "9": "NOFX"}


class Mailbox(SandboxTestCase):
    def test_every_outcome_of_the_rule_in_the_mailbox_report(self):
        faxes = ["021234567" + d for d in "0123456789"] + ["no-number", "031-123-4566"]
        name = fresh_name()
        text = "".join(form_job(f, "상회%d" % i) for i, f in enumerate(faxes))
        job = self.sb.submit(name, cp(text))[0]
        box = self.sb.mailbox()
        self.assertIn(job, box)
        mbx, line = box[job]
        self.assertRegex(mbx, r"^mbx[0-9a-z]{7}$")
        self.assertEqual(line.index("J"), line.index("J" + job), "the job is the first J")
        self.assertTrue(line.startswith("-rw-r--r--"), line)

        data = self.sb.fetch_report(job)
        self.assertEqual(len(data), int(line.split()[4]), "LIST size is the file size")
        rep = parse_report(data)
        self.assertTrue(rep["started"])
        self.assertEqual(rep["user_file"], name[:-4] + ".xip")
        want = [RULE[f[-1]] if f[-1].isdigit() else "INVD" for f in faxes]
        self.assertEqual([d[1] for d in rep["dests"]], want)
        self.assertEqual([d[0] for d in rep["dests"]], [f.replace(" ", "") for f in faxes])
        self.assertTrue(all(re.fullmatch(r"\d\d/\d\d \d\d:\d\d", d[2]) for d in rep["dests"]))
        sent = want.count("SENT")
        self.assertEqual((rep["sent"], rep["cancelled"], rep["total"]),
                         (str(sent), str(len(want) - sent), str(len(want))))
        self.assertIn("상회3".encode("cp949"), data, "names travel as CP949")
        self.assertNotIn(b"\n", data.replace(b"\r\n", b""), "CR LF line ends only")

    def test_full_width_digits_follow_the_rule_too(self):
        # CP949 carries full-width digits; a fax number written with them is still a number
        faxes = ["０２１２３４５６７" + chr(0xFF10 + d) for d in range(10)]
        job = self.sb.submit(fresh_name(), cp("".join(form_job(f) for f in faxes)))[0]
        status, view = self.sb.control("GET", "/jobs/" + job)
        self.assertEqual(status, 200)
        self.assertEqual([o["status"] for o in view["outcomes"]],
                         ["SENT"] * 6 + ["BUSY", "NOAN", "INVD", "NOFX"])
        self.assertIn(b"END OF REPORT", self.sb.fetch_report(job))

    def test_long_job_repeats_the_table_header(self):
        faxes = ["02%08d" % i for i in range(95)]
        job = self.sb.submit(fresh_name(), cp("".join(form_job(f) for f in faxes)))[0]
        rep = parse_report(self.sb.fetch_report(job))
        self.assertEqual(rep["headers"], 3)
        self.assertEqual([d[0] for d in rep["dests"]], faxes)

    def test_retr_dele_and_list_forms(self):
        job = self.sb.submit(fresh_name(), cp(form_job("0212345670")))[0]
        mbx, unix_line = self.sb.mailbox()[job]

        self.sb.knobs(dos_listing=True)
        mbx2, dos_line = self.sb.mailbox()[job]
        self.assertEqual(mbx, mbx2)
        self.assertRegex(dos_line, r"^\d\d-\d\d-\d\d  \d\d:\d\d[AP]M +\d+ mbx\w{7}  J\d{8}$")
        self.assertEqual(dos_line.split()[2], unix_line.split()[4], "same size in both forms")

        self.sb.knobs(dos_listing=False, days_back=10)
        f = self.sb.ftp("FaxReportHost")
        try:
            today = time.strftime("%Y%m%d")
            mdtm = f.sendcmd("MDTM " + mbx)[4:12]
            back = time.strftime("%Y%m%d", time.localtime(
                time.mktime(time.strptime(mdtm, "%Y%m%d")) + 10 * 86400 + 7200))
            self.assertEqual(back, today, "dates moved back by 10 days")
            lines = []
            f.retrlines("LIST *", lines.append)
            self.assertTrue(any(time.strftime("%b %d", time.strptime(mdtm, "%Y%m%d")) in l
                                for l in lines if mbx in l))
            with self.assertRaises(ftplib.error_perm):
                f.storbinary("STOR mbxforged1", io.BytesIO(b"x"))
            f.delete(mbx)
            self.assertNotIn(mbx, f.nlst("*"))
        finally:
            f.quit()
        self.assertNotIn(job, self.sb.mailbox(), "a deleted report is not made again")

    def test_report_delay_pending_then_final(self):
        self.sb.knobs(report_delay=3600)
        job = self.sb.submit(fresh_name(), cp(form_job("0212345670") + form_job("0212345679")))[0]
        self.assertNotIn(job, self.sb.mailbox())
        st = self.sb.control("GET", "/jobs/" + job)[1]
        self.assertEqual(st["phase"], "pending")
        self.assertEqual([o["status"] for o in st["outcomes"]], ["PEND", "PEND"])
        self.sb.knobs(report_delay=0)
        self.assertIn(job, self.sb.mailbox())
        rep = parse_report(self.sb.fetch_report(job))
        self.assertEqual([d[1] for d in rep["dests"]], ["SENT", "NOFX"])

    def test_accounts_see_only_their_own_mailbox(self):
        job = self.sb.submit(fresh_name(), cp(form_job("0212345670")))[0]
        other = self.sb.submit(fresh_name(), cp(form_job("0212345670")), user="second",
                               pw="two")[0]
        self.assertNotIn(other, self.sb.mailbox())
        self.assertIn(other, self.sb.mailbox("second", "two"))
        self.assertNotIn(job, self.sb.mailbox("second", "two"))

    sandbox_args = ("--account", "demo:demo1234", "--account", "second:two")
