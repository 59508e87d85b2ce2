"""The service's reading of a submission file, and the outcome rule of its destinations."""

import re

KNOWN_FORMS = frozenset({"wonpyo", "jonghap", "jungsan", "chulhacard", "chulha", "daekum"})
NAME_FORM = re.compile(r"^[A-Z]{0,2}_\d{12}\.csv$", re.IGNORECASE)

class Rejected(Exception):
    def __init__(self, line, reason):
        Exception.__init__(self, reason)
        self.line = line
        self.reason = reason


def check_submission(data):
    """Reads a submission file.  Returns (destinations, warnings) or raises
    Rejected with the 1-based line number and the reason."""
    if not data:
        raise Rejected(0, "empty file")
    pieces = data.split(b"\n")
    for n, piece in enumerate(pieces, 1):
        if b"\r" in piece[:-1] or (n < len(pieces) and not piece.endswith(b"\r")):
            raise Rejected(n, "a line break that is not CR LF")
    if pieces[-1]:
        raise Rejected(len(pieces), "the last line does not end with CR LF")
    raw_lines = [p[:-1] for p in pieces[:-1]]
    dests, warnings = [], []
    current = None  # the open job
    after_end = False
    for n, raw in enumerate(raw_lines, 1):
        try:
            line = raw.decode("cp949")
        except UnicodeDecodeError as err:
            # A file in another encoding is the client's fault; a syllable the business
            # program cut in two at a field's end is carried as it stands, as the
            # service's own renderer carries it.
            try:
                raw.decode("utf-8")
                utf8 = any(b >= 0x80 for b in raw)
            except UnicodeDecodeError:
                utf8 = False
            if utf8:
                raise Rejected(n, "not CP949 text (byte %d of the line; UTF-8?)" % (err.start + 1))
            warnings.append("line %d: bytes that are not CP949 (byte %d of the line), carried"
                            % (n, err.start + 1))
            line = raw.decode("cp949", "replace")
        bad = [c for c in line if ord(c) < 32 and c != "\t" or ord(c) == 127]
        if bad:
            raise Rejected(n, "control character 0x%02X in the line" % ord(bad[0]))
        is_header = line.startswith("form_") or line.startswith("dacom,")
        if is_header:
            if current is not None:
                raise Rejected(n, "a job header while the job of line %d has no job end (<nnnn>)"
                               % current["line"])
            current = _read_header(n, line)
            continue
        if current is None:
            if line == "<nnnn>":
                raise Rejected(n, "a job end (<nnnn>) outside a job")
            if line == "<pppp>":
                raise Rejected(n, "a page break (<pppp>) outside a job")
            if after_end:
                raise Rejected(n, "expected the next job header after the job end, got a data line")
            raise Rejected(n, "the file must begin with a job header (form_... or dacom,...)")
        if line == "<nnnn>":
            if current["data"] == 0:
                warnings.append("line %d: the job of line %d has no data lines" % (n, current["line"]))
            dests.append(_finish(current))
            current = None
            after_end = True
            continue
        if line == "<pppp>":
            current["pages"] += 1
            continue
        if line.strip() in ("<nnnn>", "<pppp>"):
            raise Rejected(n, "a job end or page break must stand alone on its line")
        if line == "":
            raise Rejected(n, "an empty line inside a job")
        if current["kind"] == "text":
            if len(line) < 2 or not (line.startswith('"') and line.endswith('"')):
                raise Rejected(n, "a text job's data line must be one text line in double quotes")
        elif "," not in line and not (line.startswith('"') and line.endswith('"')):
            warnings.append("line %d: a form data line with a single field" % n)
        current["data"] += 1
    if current is not None:
        warnings.append("the last job (line %d) has no job end; taken as ended" % current["line"])
        dests.append(_finish(current))
    return dests, warnings


def _read_header(n, line):
    if line.startswith("dacom,"):
        fields = line.split(",")
        if len(fields) != 3:
            raise Rejected(n, "a text header has the form dacom,NUMBER,NUMBER")
        if not fields[1].isdigit() or not fields[1].isascii():
            raise Rejected(n, "the fax number of a text header must be digits only")
        if fields[1] != fields[2]:
            raise Rejected(n, "the two fax numbers of a text header differ")
        return {"line": n, "kind": "text", "form": "dacom", "fax": fields[1], "name": "",
                "pages": 1, "data": 0}
    fields = line.split(",", 2)
    if len(fields) < 3:
        raise Rejected(n, "a form header has the form form_NAME,FAX,THIRD")
    form = fields[0][len("form_"):]
    if form not in KNOWN_FORMS:
        raise Rejected(n, "unknown form %r" % fields[0])
    fax = fields[1].strip()
    third = fields[2].strip()
    name = "" if third.replace(" ", "") == fax.replace(" ", "") else third
    return {"line": n, "kind": "form", "form": fields[0], "fax": fax, "name": name,
            "pages": 1, "data": 0}


def _finish(job):
    return {"line": job["line"], "form": job["form"], "fax": job["fax"], "name": job["name"],
            "pages": job["pages"]}


# The final status by the last digit of the fax number: 0-5 delivered, then busy, no
# answer, invalid number, not a fax.
FINAL_BY_DIGIT = ("SENT", "SENT", "SENT", "SENT", "SENT", "SENT", "BUSY", "NOAN", "INVD", "NOFX")


def outcome(fax, generation):
    digits = re.sub(r"\D", "", fax)
    if not digits:
        return "INVD"
    code = FINAL_BY_DIGIT[int(digits[-1])]
    if generation > 1 and code in ("BUSY", "NOAN"):
        return "SENT"  # the line was only busy or unanswered the first time
    return code
