"""The fax web host (login, live report, resend, home and support pages), the linkage
host (reply-number list) and the download server."""

import os
import re
import time
from types import MappingProxyType

from .http_base import HttpFail, Router
from .wire import now, parse_query

COOKIE_ACCOUNT = "LFACCT"
COOKIE_SESSION = "LFSESSION"

LOGIN_OK_PAGE = "<html><body>로그인되었습니다.</body></html>\r\n"
LOGIN_FAILED_PAGE = "<html><body>아이디 또는 비밀번호가 올바르지 않습니다.</body></html>\r\n"
HOME_PAGE = ("<!DOCTYPE html><html lang=\"ko\"><head><meta charset=\"utf-8\"><title>솔베인 루모팩스"
             "</title></head><body><h1>솔베인 루모팩스 (시험 서버)</h1></body></html>\n")
SUPPORT_PAGE = ("<!DOCTYPE html><html lang=\"ko\"><head><meta charset=\"utf-8\"><title>원격지원"
                "</title></head><body><h1>원격지원 (시험 서버)</h1></body></html>\n")


class WebHost:
    def __init__(self, store, knobs):
        self.store = store
        self.knobs = knobs

    def router(self):
        r = Router()
        r.add("GET", "/xgi-bin/lumofax/login", self.login)
        r.add("GET", "/xgi-bin/lumofax/user_report", self.report)
        r.add("GET", "/xgi-bin/lumofax/optional_action", self.resend)
        r.add("GET", "/home", self.home)
        r.add("GET", "/remote-support", self.support)
        return r

    def login(self, h):
        user = h.query.get("User", b"")
        pw = h.query.get("Password", b"")
        acct = self.store.fax.get(user)
        if self.knobs.get("refuse_login", "web") or acct is None or acct["pw"] != pw:
            return h.reply(200, LOGIN_FAILED_PAGE.encode("cp949"), "text/html; charset=euc-kr")
        token = self.store.new_session(acct)
        cookies = [("Set-Cookie", "%s=%s; Path=/" % (COOKIE_ACCOUNT, acct["uan"])),
                   ("Set-Cookie", "%s=uid=kr/%s/%s; Path=/" % (COOKIE_SESSION, acct["uan"], token))]
        h.reply(200, LOGIN_OK_PAGE.encode("cp949"), "text/html; charset=euc-kr", cookies)

    def _session(self, h):
        c = h.cookies()
        value = c.get(COOKIE_SESSION, "")
        m = re.fullmatch(r"uid=kr/(\d+)/([0-9a-f]+)", value)
        acct = self.store.session(m.group(2)) if m else None
        if acct is None or c.get(COOKIE_ACCOUNT) != acct["uan"] or m.group(1) != acct["uan"]:
            raise HttpFail(403, "Not logged in: log in first (session cookies missing or unknown).")
        return acct

    def report(self, h):
        acct = self._session(h)
        uan = h.query.get("uan", b"").decode("latin-1")
        job_no = h.query.get("jobno", b"").decode("latin-1")
        if uan != acct["uan"]:
            raise HttpFail(403, "The account number does not belong to this session.")
        if h.query.get("rpt_type", b"") != b"DETAIL":
            raise HttpFail(400, "Only rpt_type=DETAIL is offered.")
        self.store.deliver_due()
        job = self.store.job(job_no)
        if job is None or job["account"] != acct["id"].hex():
            raise HttpFail(404, "No job %s for this account." % job_no)
        h.reply(200, self.store.render(job, now()), "text/plain; charset=euc-kr")

    def resend(self, h):
        acct = self._session(h)
        if h.query.get("task", b"") != b"resubmit":
            raise HttpFail(400, "Unknown task.")
        job_no = h.query.get("jobno", b"").decode("latin-1")
        lines = self.store.resend(acct["id"], job_no)
        body = ("<html><head><title>LumoFax</title></head><body><pre>\r\n%s\r\n</pre></body>"
                "</html>\r\n" % "\r\n".join(lines))
        h.reply(200, body.encode("cp949"), "text/html; charset=euc-kr")

    def home(self, h):
        h.reply(200, HOME_PAGE.encode("utf-8"), "text/html; charset=utf-8")

    def support(self, h):
        h.reply(200, SUPPORT_PAGE.encode("utf-8"), "text/html; charset=utf-8")


class LinkageHost:
    def __init__(self, store, knobs):
        self.store = store
        self.knobs = knobs

    def router(self):
        r = Router()
        r.add("POST", "/Linkage/LumoFax/Report_Fax_Block.php", self.numbers)
        return r

    def numbers(self, h):
        form = parse_query(h.read_body().decode("latin-1"), plus_is_space=True)

        def error(text):
            h.reply(200, b"", "text/plain", [("RESULT", "FAIL"), ("ERROR", text)])

        forced = self.knobs.get("linkage_answer")
        if forced:
            return self._forced(h, forced)
        if self.knobs.get("refuse_login", "linkage"):
            return error("service refused")
        if form.get("Action") != b"ORU":
            return error("unknown Action")
        acct = self.store.sms.get(form.get("UserID", b""))
        if acct is None:
            return error("unknown UserID")
        if not acct["numbers"]:
            return h.reply(200, b"", "text/plain", [("RESULT", "NONE")])
        body = "".join(n + "\r\n" for n in acct["numbers"]).encode("ascii")
        h.reply(200, body, "text/plain", [("RESULT", "OK")])

    def _forced(self, h, answer):
        """The answer the linkage_answer knob asks for, whatever the request."""
        body = self.knobs.get("linkage_body").encode("cp949", "backslashreplace")
        error = self.knobs.get("linkage_error")
        if answer == "ok":
            return h.reply(200, body, "text/plain", [("RESULT", "OK")])
        if answer == "none":
            return h.reply(200, body, "text/plain", [("RESULT", "NONE")])
        if answer == "error":
            return h.reply(200, body, "text/plain", [("RESULT", "FAIL"), ("ERROR", error)])
        if answer == "bare":
            return h.reply(200, body, "text/plain")
        # "fail": the connection is closed without an answer.
        h.close_without_answer()


DOWNLOAD_TYPES = MappingProxyType({
    ".ini": "text/plain", ".txt": "text/plain", ".html": "text/html; charset=utf-8",
    ".htm": "text/html; charset=utf-8", ".png": "image/png", ".jpg": "image/jpeg",
    ".gif": "image/gif"})


class DownloadHost:
    """Serves the state folder's download/ as its document root."""

    def __init__(self, store):
        self.store = store

    def router(self):
        r = Router()
        # every path is a file's; a POST is answered too, with 405
        r.add_pattern("GET", r".*", self.file)
        r.add_pattern("POST", r".*", self.file)
        return r

    def file(self, h):
        rel = h.route_path.lstrip("/")
        segments = rel.split("/")
        if not rel or any(s in ("", ".", "..") or "\\" in s or "\0" in s for s in segments):
            raise HttpFail(404, "Not found")
        path = os.path.join(self.store.download_root(), *segments)
        if h.method not in ("GET", "HEAD"):
            raise HttpFail(405, "Only GET")
        if rel == "Download/OruFAX/OruFAX_Setup.exe":
            target = h.knobs.get("redirect_installer")
            if target:
                return h.reply(302, b"Moved.\r\n", "text/plain", [("Location", target)])
        if rel in ("Download/OruFAX/OruFAX_Manifest.ini", "Download/OruFAX/OruFAX_Manifest.ini.sig"):
            data = (self.store.manifest() if rel.endswith(".ini")
                    else self.store.manifest_signature())
            if data is None:
                raise HttpFail(404, "Not found: /" + rel)
            return h.reply(200, data, "text/plain" if rel.endswith(".ini") else "application/octet-stream")
        if path.endswith("OruFAX_Setup.exe.sig") and not os.path.exists(path):
            if os.path.exists(path[:-4]):
                self.store.sign_installer()
        if not os.path.isfile(path):
            raise HttpFail(404, "Not found: /" + rel)
        with open(path, "rb") as f:
            data = f.read()
        ext = os.path.splitext(path)[1].lower()
        ctype = DOWNLOAD_TYPES.get(ext, "application/octet-stream")
        h.reply(200, data, ctype, [("Last-Modified", time.strftime(
            "%a, %d %b %Y %H:%M:%S GMT", time.gmtime(os.path.getmtime(path))))])
