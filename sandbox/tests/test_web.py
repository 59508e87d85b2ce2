"""Web host: login cookies, live detail report, resend."""

import re

from harness import SandboxTestCase, cp, form_job, fresh_name, parse_report

RESEND = (b"/xgi-bin/lumofax/optional_action?serviceclass=express&timezone=GMT&task=resubmit"
          b"&submit1=" + "재전송".encode("cp949") + b"&jobno=")


def live(uan, job):
    return "/xgi-bin/lumofax/user_report?notest=unit&rpt_type=DETAIL&uan=%s&jobno=%s" % (uan, job)


def answer_lines(body):
    return [l.strip() for l in body.decode("cp949").splitlines()]


def new_job_number(body):
    found = None
    for line in answer_lines(body):
        if "resubmitted as job " in line:
            found = line[4:12].strip()
    return found


class Web(SandboxTestCase):
    sandbox_args = ("--account", "demo:demo1234", "--account", "거래처:걽깄암호!")

    def session(self, user=b"demo", pw=b"demo1234"):
        r, cookies = self.sb.login(user, pw)
        self.assertEqual(r.status, 200)
        return cookies

    def get(self, target, cookies=()):
        headers = {"Cookie": "; ".join(cookies)} if cookies else {}
        return self.sb.http("FaxWebHost", "GET", target, headers=headers)

    def test_login_cookies(self):
        cookies = self.session()
        self.assertEqual(len(cookies), 2)
        uan = re.sub(r"\D", "", cookies[0])
        self.assertRegex(uan, r"^\d{7}$")
        self.assertIn("uid=kr/", cookies[1].lower())
        # raw CP949 in the request line, with bytes 0xA0 and 0x85 that a
        # naive server takes for white space
        korean = self.session(cp("거래처"), cp("걽깄암호!"))
        self.assertEqual(len(korean), 2)
        self.assertNotEqual(korean[0], cookies[0], "another account, another number")
        self.assertEqual(self.session(cp("거래처"), cp("걽깄암호")), [])
        for user, pw in ((b"demo", b"wrong"), (b"nobody", b"demo1234"), (b"demo", b"")):
            with self.subTest(user=user, pw=pw):
                self.assertEqual(self.session(user, pw), [])
        self.sb.knobs(refuse_login=["web"])
        self.assertEqual(self.session(), [])

    def test_live_report_shows_progress_and_needs_the_session(self):
        cookies = self.session()
        uan = re.sub(r"\D", "", cookies[0])
        self.sb.knobs(report_delay=3600)
        job = self.sb.submit(fresh_name(), cp(form_job("0212345670") + form_job("0212345676")))[0]
        r, body = self.get(live(uan, job), cookies)
        self.assertEqual(r.status, 200)
        rep = parse_report(body)
        self.assertEqual([d[1] for d in rep["dests"]], ["PEND", "PEND"])
        self.assertEqual(rep["total"], "2")

        for what, target, ck in (("no cookies", live(uan, job), ()),
                                 ("session cookie only", live(uan, job), cookies[1:]),
                                 ("forged session", live(uan, job),
                                  [cookies[0], "LFSESSION=uid=kr/%s/00ff" % uan]),
                                 ("other account number", live("1234567", job), cookies)):
            with self.subTest(what):
                r, body = self.get(target, ck)
                self.assertEqual(r.status, 403)
        r, _ = self.get(live(uan, "99999999"), cookies)
        self.assertEqual(r.status, 404)

        self.sb.knobs(report_delay=0)
        r, body = self.get(live(uan, job), cookies)
        self.assertEqual([d[1] for d in parse_report(body)["dests"]], ["SENT", "BUSY"])

    def test_resend_answers_and_the_new_job(self):
        cookies = self.session()
        faxes = ["0212345670", "0212345676", "0212345677", "0212345678", "0212345679"]
        name = fresh_name()
        job = self.sb.submit(name, cp("".join(form_job(f) for f in faxes)))[0]

        r, _ = self.get(RESEND + job.encode())
        self.assertEqual(r.status, 403, "resend needs the session")

        r, body = self.get(RESEND + job.encode(), cookies)
        self.assertEqual(r.status, 200)
        new = new_job_number(body)
        self.assertRegex(new or "", r"^\d{8}$")
        self.assertNotEqual(new, job)

        # the new job: only the failed destinations; busy and unanswered now go through
        rep = parse_report(self.sb.fetch_report(new))
        self.assertEqual([d[0] for d in rep["dests"]], faxes[1:])
        self.assertEqual([d[1] for d in rep["dests"]], ["SENT", "SENT", "INVD", "NOFX"])
        self.assertEqual(rep["user_file"], name[:-4] + ".xip")

        r, body = self.get(RESEND + job.encode(), cookies)
        self.assertTrue(any("You have already resent" in l for l in answer_lines(body)))
        self.assertIsNone(new_job_number(body))
        r, body = self.get(RESEND + new.encode(), cookies)
        self.assertTrue(any("Generation Limit" in l for l in answer_lines(body)))
        self.assertIsNone(new_job_number(body))

    def test_resend_without_a_job_number_to_give(self):
        cookies = self.session()
        all_sent = self.sb.submit(fresh_name(), cp(form_job("0212345670")))[0]
        self.sb.knobs(report_delay=3600)
        waiting = self.sb.submit(fresh_name(), cp(form_job("0212345679")))[0]
        for job in (all_sent, waiting, "99999999", ""):
            with self.subTest(job=job):
                r, body = self.get(RESEND + job.encode(), cookies)
                self.assertIsNone(new_job_number(body))
                text = body.decode("cp949")
                self.assertNotIn("already resent", text)
                self.assertNotIn("Generation Limit", text)
