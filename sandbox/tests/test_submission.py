"""The submission host: accepted files get a job number and an .xip. name,
files that break the submission form are rejected with their reason."""

import ftplib
import io
import json
import os

from harness import SandboxTestCase, cp, form_job, fresh_name


def rejections(sb):
    return sb.control("GET", "/rejections")[1]


class Submission(SandboxTestCase):
    sandbox_args = ("--account", "demo:demo1234", "--account", "other:other-pw")

    def test_accepted_file_gets_job_and_xip_name_and_keeps_its_bytes(self):
        name = fresh_name("JH")
        data = cp(form_job("02-123-4560", "가나상회", ['"2015/10/16","1,234"', "<pppp>", '"x"'])
                  + "dacom,0311234566,0311234566\r\n\"본문 \"인용\" 줄\"\r\n\"\"\r\n<nnnn>\r\n"
                  + form_job("0212345678", form="form_daekum"))
        jobs = self.sb.submit(name, data)
        self.assertEqual(len(jobs), 1)
        job = jobs[0]
        self.assertRegex(job, r"^\d{8}$")
        with open(os.path.join(self.sb.state, "jobs", job + ".csv"), "rb") as f:
            self.assertEqual(f.read(), data, "the file is kept byte for byte")
        status, rec = self.sb.control("GET", "/jobs/" + job)
        self.assertEqual(status, 200)
        self.assertEqual([d["fax"] for d in rec["destinations"]],
                         ["02-123-4560", "0311234566", "0212345678"])
        self.assertEqual([d["pages"] for d in rec["destinations"]], [2, 1, 1])
        self.assertEqual(rec["destinations"][0]["name"], "가나상회")
        self.assertEqual(rec["xip"], name[:-4] + ".xip")
        subs = self.sb.control("GET", "/submissions")[1]
        self.assertIn(job, [s["job"] for s in subs])

    def test_a_second_upload_of_the_same_name_is_rejected_not_a_new_job(self):
        name = fresh_name()
        first = self.sb.submit(name, cp(form_job("0212345670")))
        self.assertEqual(len(first), 1)
        second = self.sb.submit(name, cp(form_job("0212345671")))
        self.assertEqual(second, first, "the first job's .xip. name stays, no new job")
        rec = [r for r in rejections(self.sb) if r["file"] == name]
        self.assertEqual(len(rec), 1)
        self.assertIn("already used by job " + first[0], rec[0]["reason"])
        subs = [x for x in self.sb.control("GET", "/submissions")[1] if x["file"] == name]
        self.assertEqual([x["job"] for x in subs], first)
        # another account may use the same name
        self.assertEqual(len(self.sb.submit(name, cp(form_job("0212345671")), "other", "other-pw")), 1)

    def test_appending_to_a_submission_is_refused_and_recorded(self):
        name = fresh_name()
        data = cp(form_job("0212345670"))
        job = self.sb.submit(name, data)
        f = self.sb.ftp()
        try:
            with self.assertRaises(ftplib.error_perm) as err:
                f.storbinary("APPE " + name, io.BytesIO(cp(form_job("0212345671"))))
            self.assertTrue(str(err.exception).startswith("550"), err.exception)
            self.assertEqual(f.nlst(name[:-4] + ".xip.*"), [name[:-4] + ".xip." + job[0]])
            f.quit()
        finally:
            f.close()
        with open(os.path.join(self.sb.state, "submit", "demo", name), "rb") as fh:
            self.assertEqual(fh.read(), data, "the submission keeps its bytes")
        rec = [r for r in rejections(self.sb) if r["file"] == name]
        self.assertEqual(len(rec), 1)
        self.assertIn("appending", rec[0]["reason"])
        self.assertEqual(rec[0]["account"], "demo")

    def test_uploads_into_a_sub_folder_are_refused_and_recorded(self):
        os.makedirs(os.path.join(self.sb.state, "submit", "demo", "sub"), exist_ok=True)
        for how in ("path", "cwd"):
            with self.subTest(how):
                name = fresh_name()
                f = self.sb.ftp()
                try:
                    target = "sub/" + name
                    if how == "cwd":
                        f.cwd("sub")
                        target = name
                    with self.assertRaises(ftplib.error_perm) as err:
                        f.storbinary("STOR " + target, io.BytesIO(cp(form_job("0212345670"))))
                    self.assertTrue(str(err.exception).startswith("553"), err.exception)
                    f.quit()
                finally:
                    f.close()
                self.assertFalse(os.path.exists(os.path.join(self.sb.state, "submit", "demo", "sub", name)))
                rec = [r for r in rejections(self.sb) if r["file"] == name]
                self.assertEqual(len(rec), 1)
                self.assertIn("login folder", rec[0]["reason"])
                self.assertNotIn(name, [x["file"] for x in self.sb.control("GET", "/submissions")[1]])

    def test_transfers_show_which_side_opened_the_data_connection(self):
        for passive, opener in ((True, "client"), (False, "server")):
            with self.subTest(passive=passive):
                name = fresh_name()
                f = self.sb.ftp()
                try:
                    f.set_pasv(passive)
                    f.storbinary("STOR " + name, io.BytesIO(cp(form_job("0212345670"))))
                    f.nlst(name)
                    f.quit()
                finally:
                    f.close()
                seen = self.sb.control("GET", "/transfers")[1][-2:]
                self.assertEqual([(t["command"], t["opened_by"], t["service"], t["account"]) for t in seen],
                                 [("STOR", opener, "submit", "demo"), ("NLST", opener, "submit", "demo")])

    def test_files_that_break_the_form_are_rejected_with_line_and_reason(self):
        good = form_job("0212345670")
        cases = [
            # (what, file text, line, words in the reason)
            ("LF line ends", good.replace("\r\n", "\n"), 1, "CR LF"),
            ("last line without CR LF", good[:-2], 3, "last line"),
            ("empty file", "", 0, "empty"),
            ("data before any header", '"a"\r\n' + good, 1, "job header"),
            ("header inside an open job", "form_wonpyo,1,1\r\n\"a\"\r\n" + good, 3, "job end"),
            ("data after a job end", good + '"stray"\r\n', 4, "after the job end"),
            ("page break outside a job", good + "<pppp>\r\n", 4, "page break"),
            ("job end outside a job", "<nnnn>\r\n", 1, "job end"),
            ("unquoted text job line", "dacom,0212345670,0212345670\r\nplain\r\n<nnnn>\r\n", 2,
             "double quotes"),
            ("text header numbers differ", "dacom,0212345670,0212345671\r\n\"a\"\r\n<nnnn>\r\n", 1,
             "differ"),
            ("text header with dashes", "dacom,02-1234,02-1234\r\n\"a\"\r\n<nnnn>\r\n", 1,
             "digits only"),
            ("unknown form", "form_invoice,0212345670,x\r\n\"a\"\r\n<nnnn>\r\n", 1, "unknown form"),
            ("form header with two fields", "form_wonpyo,0212345670\r\n\"a\"\r\n<nnnn>\r\n", 1,
             "form_NAME,FAX,THIRD"),
            ("job end with blanks", "form_wonpyo,1,1\r\n\"a\"\r\n<nnnn> \r\n", 3, "alone"),
            ("empty line in a job", "form_wonpyo,1,1\r\n\r\n<nnnn>\r\n", 2, "empty line"),
            ("UTF-8 instead of CP949", "form_wonpyo,1,상회\r\n\"a\"\r\n<nnnn>\r\n", 1, "CP949"),
            ("control character", "form_wonpyo,1,1\r\n\"a\x01\"\r\n<nnnn>\r\n", 2, "control"),
        ]
        for what, text, line, words in cases:
            with self.subTest(what):
                name = fresh_name()
                raw = text.encode("utf-8") if "UTF-8" in what else cp(text)
                self.assertEqual(self.sb.submit(name, raw), [], "no job for a rejected file")
                rec = [r for r in rejections(self.sb) if r["file"] == name]
                self.assertEqual(len(rec), 1)
                self.assertEqual(rec[0]["line"], line)
                self.assertIn(words, rec[0]["reason"])
                self.assertEqual(rec[0]["account"], "demo")

    def test_tolerated_irregularities_are_accepted_with_warnings(self):
        cases = [
            ("last job without job end", "form_wonpyo,0212345670,x\r\n\"a\"\r\n", "no job end"),
            ("job without data", "form_wonpyo,0212345670,x\r\n<nnnn>\r\n", "no data lines"),
            ("a syllable cut in two", b"form_wonpyo,0212345670,\xb0 x\r\n\"a\"\r\n<nnnn>\r\n",
             "not CP949"),
        ]
        for what, text, words in cases:
            with self.subTest(what):
                job = self.sb.submit(fresh_name(), text if isinstance(text, bytes) else cp(text))[0]
                rec = self.sb.control("GET", "/jobs/" + job)[1]
                self.assertTrue(any(words in w for w in rec["warnings"]), rec["warnings"])
        job = self.sb.submit("odd-name.csv", cp(form_job("0212345670")))[0]
        self.assertTrue(any("file name" in w for w in
                            self.sb.control("GET", "/jobs/" + job)[1]["warnings"]))

    def test_other_files_login_and_folders(self):
        f = self.sb.ftp()
        try:
            f.storbinary("STOR notes.txt", io.BytesIO(b"not a submission"))
            self.assertEqual(f.nlst("notes.xip.*"), [])
            self.assertIn("notes.txt", f.nlst())
            buf = io.BytesIO()
            f.retrbinary("RETR notes.txt", buf.write)
            self.assertEqual(buf.getvalue(), b"not a submission")
            with self.assertRaises(ftplib.error_perm):
                f.cwd("/..")  # stays inside the account's folder
                f.retrbinary("RETR ../../state.json", buf.write)
        finally:
            f.quit()
        with self.assertRaises(ftplib.error_perm):
            self.sb.ftp(pw="wrong")
        with self.assertRaises(ftplib.error_perm):
            self.sb.ftp(user="nobody")
