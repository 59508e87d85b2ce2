"""Linkage host reply-number list and the SMS gateway."""

import http.client
import json
import os

from harness import SandboxTestCase, cp, multipart

UPLOAD = "/Linkage/SMS/Send_SMS_DataFile.php"
LIST = "/Linkage/LumoFax/Report_Fax_Block.php"

GOOD_FILE = cp("홍길동\t\t010-123-0000\t안녕하세요\r\n방학동\t0101230000\t화창한 날씨입니다.\r\n"
               "짧은번호\t010123000\t그래도 접수\r\n")


def parts(**override):
    base = [("UserID", b"demo", None, None), ("UserPW", b"demo1234", None, None),
            ("CallBack", b"0212345678", None, None),
            ("Subject", cp("2026-12-16 문자발송"), None, None),
            ("GroupName", cp("문자.txt"), None, None),
            ("DataFile", GOOD_FILE, cp("C:\\문자\\문자.txt"), "text/plan")]
    out = []
    for name, value, fn, ct in base:
        if name in override:
            if override[name] is None:
                continue
            value = override[name]
        out.append((name, value, fn, ct))
    return out


class Linkage(SandboxTestCase):
    sandbox_args = ("--sms-account", "many:pw:02-1234-5678,01099998888",
                    "--sms-account", "none:pw:")

    def ask(self, body):
        return self.sb.http("FaxLinkageHost", "POST", LIST, body,
                            {"Content-Type": "application/x-www-form-urlencoded"})

    def test_reply_number_list_answers(self):
        r, body = self.ask(b"UserID=many&Action=ORU")
        self.assertEqual(r.getheader("RESULT"), "OK")
        self.assertEqual(body, b"0212345678\r\n01099998888\r\n")
        r, body = self.ask(b"UserID=none&Action=ORU")
        self.assertEqual(r.getheader("RESULT"), "NONE")
        for what, form in (("unknown user", b"UserID=nobody&Action=ORU"),
                           ("wrong action", b"UserID=many&Action=XYZ"),
                           ("no fields", b"")):
            with self.subTest(what):
                r, body = self.ask(form)
                self.assertNotIn(r.getheader("RESULT"), ("OK", "NONE"))
                self.assertTrue(r.getheader("ERROR"))
        self.sb.knobs(refuse_login=["linkage"])
        r, _ = self.ask(b"UserID=many&Action=ORU")
        self.assertTrue(r.getheader("ERROR"))

    def test_requests_on_one_kept_alive_connection_get_their_own_answers(self):
        host, port = self.sb.hostport("FaxLinkageHost")
        c = http.client.HTTPConnection(host, port, timeout=30)
        try:
            for body, result in ((b"UserID=many&Action=ORU", "OK"), (b"UserID=none&Action=ORU", "NONE"),
                                 (b"UserID=nobody&Action=ORU", "FAIL"), (b"UserID=many&Action=ORU", "OK")):
                c.request("POST", LIST, body, {"Content-Type": "application/x-www-form-urlencoded"})
                r = c.getresponse()
                r.read()
                self.assertEqual(r.getheader("RESULT"), result, body)
        finally:
            c.close()

    def test_forced_answers_of_the_knobs(self):
        self.sb.knobs(linkage_answer="ok", linkage_body="02-1234-5678\r\n\r\n010 9999 8888\r\n")
        r, body = self.ask(b"UserID=nobody&Action=ORU")
        self.assertEqual(r.getheader("RESULT"), "OK")
        self.assertEqual(body, b"02-1234-5678\r\n\r\n010 9999 8888\r\n")
        self.sb.knobs(linkage_answer="none", linkage_body="")
        r, body = self.ask(b"UserID=many&Action=ORU")
        self.assertEqual((r.getheader("RESULT"), body), ("NONE", b""))
        self.sb.knobs(linkage_answer="error", linkage_error="account locked")
        r, _ = self.ask(b"UserID=many&Action=ORU")
        self.assertEqual((r.getheader("RESULT"), r.getheader("ERROR")), ("FAIL", "account locked"))
        self.sb.knobs(linkage_answer="bare", linkage_body="0212345678\r\n")
        r, body = self.ask(b"UserID=many&Action=ORU")
        self.assertEqual((r.status, r.getheader("RESULT"), r.getheader("ERROR")), (200, None, None))
        self.assertEqual(body, b"0212345678\r\n")
        self.sb.knobs(linkage_answer="fail")
        with self.assertRaises((http.client.HTTPException, ConnectionError)):
            self.ask(b"UserID=many&Action=ORU")
        status, out = self.sb.control("POST", "/knobs", b"linkage_answer=sometimes")
        self.assertEqual(status, 400)
        self.sb.knobs(linkage_answer="")
        r, body = self.ask(b"UserID=many&Action=ORU")
        self.assertEqual((r.getheader("RESULT"), body), ("OK", b"0212345678\r\n01099998888\r\n"))

    def test_login_check_page(self):
        r, body = self.sb.http("SmsGatewayHost", "GET",
                               "/Web/Login_Check.php?Login_ID=many&Login_PW=pw&ORU=ORU")
        self.assertEqual(r.status, 200)
        self.assertIn(b"01099998888", body)
        r, body = self.sb.http("SmsGatewayHost", "GET",
                               "/Web/Login_Check.php?Login_ID=many&Login_PW=bad&ORU=ORU")
        self.assertNotIn(b"01099998888", body)


class SmsGateway(SandboxTestCase):
    def upload(self, plist):
        body, ctype = multipart(plist)
        return self.sb.http("SmsGatewayHost", "POST", UPLOAD, body, {"Content-Type": ctype})

    def test_upload_is_kept_and_reported(self):
        r, body = self.upload(parts())
        self.assertEqual(r.status, 200)
        self.assertIn(b"QorMobile:9", body)
        self.assertNotIn(b"warning=", body)
        batch = dict(l.split("=", 1) for l in body.decode().splitlines() if "=" in l)["batch"]
        folder = os.path.join(self.sb.state, "sms", batch)
        with open(os.path.join(folder, "data.txt"), "rb") as f:
            self.assertEqual(f.read(), GOOD_FILE)
        with open(os.path.join(folder, "batch.json"), encoding="utf-8") as f:
            meta = json.load(f)
        self.assertEqual(meta["subject"], "2026-12-16 문자발송")
        self.assertEqual(meta["filename"], "C:\\문자\\문자.txt")
        self.assertEqual([x["status"] for x in meta["recipients"]],
                         ["QUEUED", "QUEUED", "INVALID NUMBER"])

        r, page = self.sb.http("SmsGatewayHost", "GET",
                               "/Linkage/SMS/Report_DLL.php?UserID=demo&UserPW=demo1234")
        self.assertIn(batch.encode(), page)
        self.assertIn(cp("문자발송"), page)
        r, page = self.sb.http("SmsGatewayHost", "GET",
                               "/Linkage/SMS/Report_DLL.php?UserID=demo&UserPW=x")
        self.assertNotIn(batch.encode(), page)

    def raw(self, path):
        host, port = self.sb.hostport("SandboxControl")
        c = http.client.HTTPConnection(host, port, timeout=30)
        try:
            c.request("GET", path)
            r = c.getresponse()
            return r.status, r.read()
        finally:
            c.close()

    def test_each_upload_is_kept_byte_for_byte(self):
        sent, ctype = multipart(parts())
        r, body = self.sb.http("SmsGatewayHost", "POST", UPLOAD, sent, {"Content-Type": ctype})
        batch = dict(l.split("=", 1) for l in body.decode().splitlines() if "=" in l)["batch"]
        status, request = self.sb.control("GET", "/sms/" + batch)
        self.assertEqual(status, 200)
        self.assertEqual(request["content_type"], ctype)
        self.assertEqual([p["name"] for p in request["parts"]],
                         ["UserID", "UserPW", "CallBack", "Subject", "GroupName", "DataFile"])
        self.assertEqual([p["type"] for p in request["parts"]], [None] * 5 + ["text/plan"])
        self.assertEqual(request["parts"][5]["filename_hex"], cp("C:\\문자\\문자.txt").hex())
        self.assertEqual(self.raw("/sms/%s/request.bin" % batch), (200, sent))
        self.assertEqual(self.raw("/sms/%s/part-4.bin" % batch), (200, cp("2026-12-16 문자발송")))
        self.assertEqual(self.raw("/sms/%s/part-6.bin" % batch), (200, GOOD_FILE))
        # A refused upload is kept too, as the last one.
        sent, ctype = multipart(parts(UserPW=b"nope"))
        r, body = self.sb.http("SmsGatewayHost", "POST", UPLOAD, sent, {"Content-Type": ctype})
        self.assertNotIn(b"QorMobile:9", body)
        self.assertEqual(self.raw("/sms/last/request.bin"), (200, sent))
        self.assertEqual(self.raw("/sms/%s/part-2.bin" % batch), (200, b"demo1234"))
        self.assertEqual(self.raw("/sms/S999999")[0], 404)

    def test_a_loose_content_type_is_a_warning(self):
        p = [(n, v, f, "text/plain" if n == "DataFile" else ("text/plain" if n == "UserID" else c))
             for n, v, f, c in parts()]
        r, body = self.upload(p)
        self.assertIn(b"QorMobile:9", body)
        self.assertIn(b"warning=part UserID carries a content type", body)
        self.assertIn(b"warning=DataFile content type", body)

    def test_refused_uploads_say_why(self):
        order = parts()
        order[0], order[1] = order[1], order[0]
        cases = [
            ("wrong password", parts(UserPW=b"nope"), "login failed"),
            ("SMS account instead of fax account", parts(UserID=b"nobody"), "login failed"),
            ("missing part", parts(GroupName=None), "missing part GroupName"),
            ("parts out of order", order, "out of order"),
            ("callback with dashes", parts(CallBack=b"02-1234-5678"), "digits"),
            ("callback not authorised", parts(CallBack=b"0299999999"), "not an authorised"),
            ("four fields", parts(DataFile=cp("a\t01012345678\tb\tc\r\n")), "4 fields"),
            ("empty line", parts(DataFile=cp("a\t01012345678\tb\r\n\r\na\t01012345678\tb\r\n")),
             "line 2 has 0 fields"),
            ("quote joins the line", parts(DataFile=cp("it's\t01012345678\tb\r\n")), "1 fields"),
            ("no recipients", parts(DataFile=b""), "no recipients"),
            ("UTF-8 data", parts(DataFile="홍\t01012345678\t안녕\r\n".encode("utf-8")), "CP949"),
        ]
        for what, plist, words in cases:
            with self.subTest(what):
                r, body = self.upload(plist)
                self.assertNotIn(b"QorMobile:9", body)
                self.assertIn(words.encode(), body)
        self.sb.knobs(refuse_login=["sms"])
        r, body = self.upload(parts())
        self.assertNotIn(b"QorMobile:9", body)

    def test_bodies_that_are_not_multipart(self):
        for what, body, ctype in (("form body", b"UserID=demo", "application/x-www-form-urlencoded"),
                                  ("cut off", multipart(parts())[0][:300],
                                   multipart(parts())[1]),
                                  ("no boundary", b"--x\r\n", "multipart/form-data")):
            with self.subTest(what):
                r, out = self.sb.http("SmsGatewayHost", "POST", UPLOAD, body,
                                      {"Content-Type": ctype})
                self.assertEqual(r.status, 400)
                self.assertNotIn(b"QorMobile:9", out)
