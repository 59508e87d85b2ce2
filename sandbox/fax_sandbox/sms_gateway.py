"""The SMS gateway: the data-file upload (multipart/form-data, kept as it arrived), the
batch report page and the reply-number login check."""

import glob
import os
import re

from .files import write_atomic, write_json
from .http_base import HttpFail, Router
from .wire import fmt_stamp, now, show

SMS_PARTS = ("UserID", "UserPW", "CallBack", "Subject", "GroupName", "DataFile")


def _header_params(value):
    """Parameters of a Content-Disposition value; quoted values run to the
    next quote (Windows paths keep their backslashes)."""
    params = {}
    i = 0
    first = True
    while i < len(value):
        j = i
        while j < len(value) and value[j] not in ";=":
            j += 1
        key = value[i:j].strip().lower()
        if j < len(value) and value[j] == "=":
            j += 1
            while j < len(value) and value[j] == " ":
                j += 1
            if j < len(value) and value[j] == '"':
                k = value.find('"', j + 1)
                k = len(value) if k < 0 else k
                val = value[j + 1:k]
                j = k + 1
                while j < len(value) and value[j] != ";":
                    j += 1
            else:
                k = value.find(";", j)
                k = len(value) if k < 0 else k
                val = value[j:k].strip()
                j = k
            params[key] = val
        elif first:
            params[""] = key
        first = False
        i = j + 1
    return params


def parse_multipart(body, ctype):
    m = re.search(r'boundary=(?:"([^"]+)"|([^;\s]+))', ctype)
    if not ctype.lower().startswith("multipart/form-data") or not m:
        raise HttpFail(400, "QorMobile:0 ERROR the upload must be multipart/form-data with a boundary")
    delim = b"--" + (m.group(1) or m.group(2)).encode("latin-1")
    pieces = body.split(delim)
    if len(pieces) < 3 or not pieces[-1].startswith(b"--"):
        raise HttpFail(400, "QorMobile:0 ERROR the multipart body is incomplete")
    parts = []
    for piece in pieces[1:-1]:
        if not piece.startswith(b"\r\n") or not piece.endswith(b"\r\n"):
            raise HttpFail(400, "QorMobile:0 ERROR a multipart part is not framed by CR LF")
        head, sep, content = piece[2:-2].partition(b"\r\n\r\n")
        if not sep:
            if piece[2:-2].endswith(b"\r\n") or piece[2:] == b"\r\n":
                head, content = piece[2:-2].rstrip(b"\r\n"), b""
            else:
                raise HttpFail(400, "QorMobile:0 ERROR a multipart part has no header end")
        headers = {}
        for line in head.split(b"\r\n"):
            k, _, v = line.decode("latin-1").partition(":")
            headers[k.strip().lower()] = v.strip()
        disp = _header_params(headers.get("content-disposition", ""))
        parts.append({"name": disp.get("name"), "filename": disp.get("filename"),
                      "type": headers.get("content-type"), "disposition": disp.get(""),
                      "content": content})
    return parts


def sms_pieces(line):
    """Splits a data file line at tabs; empty runs do not count; a quote
    opens a stretch that runs to the same quote or to the end of the line."""
    pieces, cur, i = [], "", 0
    while i < len(line):
        c = line[i]
        if c == "\t":
            if cur:
                pieces.append(cur)
            cur = ""
            i += 1
        elif c in "'\"":
            k = line.find(c, i + 1)
            k = len(line) - 1 if k < 0 else k
            cur += line[i:k + 1]
            i = k + 1
        else:
            cur += c
            i += 1
    if cur:
        pieces.append(cur)
    return pieces


def keep_request(folder, body, ctype, parts):
    """Keeps an upload as it arrived: request.bin (the body's bytes), part-N.bin
    (each part's content) and request.json (the content type and, per part, its
    name, filename, content type and size; byte texts also in hex)."""
    os.makedirs(folder, exist_ok=True)
    for old in glob.glob(os.path.join(folder, "part-*.bin")):
        os.remove(old)
    write_atomic(os.path.join(folder, "request.bin"), body)
    shown = []
    for i, part in enumerate(parts or [], 1):
        write_atomic(os.path.join(folder, "part-%d.bin" % i), part["content"])
        fn = part["filename"]
        shown.append({"index": i, "name": part["name"], "disposition": part["disposition"],
                      "filename": None if fn is None else show(fn.encode("latin-1")),
                      "filename_hex": None if fn is None else fn.encode("latin-1").hex(),
                      "type": part["type"], "size": len(part["content"]),
                      "file": "part-%d.bin" % i})
    write_json(os.path.join(folder, "request.json"),
               {"content_type": ctype, "size": len(body), "parts": shown,
                "parsed": parts is not None})


def html_escape(s):
    return s.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;").replace('"', "&quot;")


def page(title, body):
    return ("<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=euc-kr\">"
            "<title>%s</title></head><body>%s</body></html>\r\n"
            % (title, body)).encode("cp949", "replace")


def sms_error(h, text):
    h.reply(200, ("QorMobile:0 ERROR %s\r\n" % text).encode("utf-8"), "text/plain; charset=utf-8")


class SmsGateway:
    def __init__(self, store, knobs):
        self.store = store
        self.knobs = knobs

    def router(self):
        r = Router()
        r.add("POST", "/Linkage/SMS/Send_SMS_DataFile.php", self.upload)
        r.add("GET", "/Linkage/SMS/Report_DLL.php", self.report)
        r.add("GET", "/Web/Login_Check.php", self.login_check)
        return r

    def _fax_login(self, ident, pw):
        acct = self.store.fax.get(ident)
        return not self.knobs.get("refuse_login", "sms") and acct is not None and acct["pw"] == pw

    def upload(self, h):
        body = h.read_body()
        ctype = h.headers.get("Content-Type", "")
        last = self.store.sms_dir("last")
        keep_request(last, body, ctype, None)
        parts = parse_multipart(body, ctype)
        keep_request(last, body, ctype, parts)
        names = [p["name"] for p in parts]
        for want in SMS_PARTS:
            if want not in names:
                return sms_error(h, "missing part %s" % want)
        if tuple(n for n in names if n in SMS_PARTS) != SMS_PARTS:
            return sms_error(h, "parts out of order: %s (expected %s)"
                             % (",".join(map(str, names)), ",".join(SMS_PARTS)))
        p = {x["name"]: x for x in parts}
        warnings = []
        for n in SMS_PARTS[:5]:
            if p[n]["type"]:
                warnings.append("part %s carries a content type" % n)
            if p[n]["disposition"] != "form-data":
                warnings.append("part %s is not form-data" % n)
        if p["DataFile"]["type"] != "text/plan":
            warnings.append("DataFile content type is %r, expected 'text/plan'"
                            % p["DataFile"]["type"])
        if not p["DataFile"]["filename"]:
            return sms_error(h, "DataFile has no filename")
        ident, pw = p["UserID"]["content"], p["UserPW"]["content"]
        if not self._fax_login(ident, pw):
            return sms_error(h, "login failed for UserID")
        callback = p["CallBack"]["content"].decode("latin-1")
        if not re.fullmatch(r"\d{7,12}", callback):
            return sms_error(h, "CallBack must be 7 to 12 digits, got %r" % callback)
        authorised = {n for a in self.store.sms.values() for n in a["numbers"]}
        if callback not in authorised:
            return sms_error(h, "CallBack %s is not an authorised reply number" % callback)
        try:
            subject = p["Subject"]["content"].decode("cp949")
            group = p["GroupName"]["content"].decode("cp949")
            text = p["DataFile"]["content"].decode("cp949")
        except UnicodeDecodeError:
            return sms_error(h, "Subject, GroupName and DataFile must be CP949 text")
        if not subject.strip() or not group.strip():
            return sms_error(h, "Subject and GroupName must not be empty")
        lines = re.split(r"\r\n|\n|\r", text)
        if lines and lines[-1] == "":
            lines.pop()
        if not lines:
            return sms_error(h, "the data file holds no recipients")
        recipients = []
        for n, line in enumerate(lines, 1):
            pieces = sms_pieces(line)
            if len(pieces) != 3:
                return sms_error(h, "data file line %d has %d fields, expected name<TAB>number<TAB>"
                                 "message" % (n, len(pieces)))
            digits = pieces[1].replace("-", "")
            ok = re.fullmatch(r"01\d{8,9}", digits) is not None
            recipients.append({"name": pieces[0], "number": pieces[1],
                               "message": pieces[2], "status": "QUEUED" if ok else "INVALID NUMBER"})
        batch = self.store.new_batch()
        folder = self.store.sms_dir(batch)
        os.makedirs(folder, exist_ok=True)
        write_atomic(os.path.join(folder, "data.txt"), p["DataFile"]["content"])
        keep_request(folder, body, ctype, parts)
        meta = {"batch": batch, "time": fmt_stamp(now()), "account": ident.hex(),
                "account_shown": show(ident), "callback": callback, "subject": subject,
                "group": group, "filename": show(p["DataFile"]["filename"].encode("latin-1")),
                "recipients": recipients, "warnings": warnings}
        write_json(os.path.join(folder, "batch.json"), meta)
        good = sum(1 for r in recipients if r["status"] == "QUEUED")
        out = ["QorMobile:9 OK", "batch=%s" % batch, "recipients=%d" % len(recipients),
               "queued=%d" % good] + ["warning=%s" % w for w in warnings]
        h.reply(200, ("\r\n".join(out) + "\r\n").encode("utf-8"), "text/plain; charset=utf-8")

    def report(self, h):
        ident, pw = h.query.get("UserID", b""), h.query.get("UserPW", b"")
        if not self._fax_login(ident, pw):
            return h.reply(200, page("문자 결과", "<p>로그인 정보가 올바르지 않습니다.</p>"),
                           "text/html; charset=euc-kr")
        rows = []
        for b in self.store.batches(ident):
            good = sum(1 for r in b["recipients"] if r["status"] == "QUEUED")
            rows.append("<tr><td>%s</td><td>%s</td><td>%s</td><td>%s</td><td>%d</td><td>%d</td></tr>"
                        % (b["batch"], b["time"], html_escape(b["subject"]), b["callback"],
                           len(b["recipients"]), good))
        table = ("<table border=1><tr><th>번호</th><th>시각</th><th>제목</th><th>회신번호</th>"
                 "<th>건수</th><th>접수</th></tr>%s</table>" % "".join(rows))
        h.reply(200, page("문자 결과", "<h3>문자발송 결과</h3>" + table), "text/html; charset=euc-kr")

    def login_check(self, h):
        ident, pw = h.query.get("Login_ID", b""), h.query.get("Login_PW", b"")
        acct = self.store.sms.get(ident)
        if h.query.get("ORU") != b"ORU":
            return h.reply(200, page("회신번호 인증", "<p>잘못된 요청입니다 (ORU).</p>"),
                           "text/html; charset=euc-kr")
        if self.knobs.get("refuse_login", "sms") or acct is None or acct["pw"] != pw:
            return h.reply(200, page("회신번호 인증", "<p>로그인에 실패하였습니다.</p>"),
                           "text/html; charset=euc-kr")
        nums = "".join("<li>%s</li>" % n for n in acct["numbers"]) or "<li>(없음)</li>"
        h.reply(200, page("회신번호 인증", "<p>로그인되었습니다.</p><p>인증된 회신번호:</p><ul>%s</ul>"
                          % nums), "text/html; charset=euc-kr")
