"""A job's report as the service writes it: CP949 text, CR LF line ends, the
destination table at fixed columns."""

import time

from .wire import fmt_stamp

DEST_LINES_PER_PAGE = 40
REPORT_HEADER = ("  " + "REFERENCE".ljust(21) + "FAX NUMBER".ljust(16) + "STAT  "
                 + "DATE  TIME".ljust(11) + "  PGS  NAME")


def render_report(job, phase, st, uan, t):
    """job: the stored job; phase and st: its states at time t (see Store.states);
    uan: the account number printed in the head."""
    dests = job["destinations"]
    done = [c for c, w in st if w is not None]
    sent = sum(1 for c in done if c == "SENT")
    cancelled = len(done) - sent
    pages = sum(d["pages"] for d in dests)
    status = {"done": "COMPLETED " + fmt_stamp(st[0][1] if st else t),
              "running": "IN PROGRESS", "pending": "PENDING"}[phase]
    out = ["SOLVANE LUMOFAX FAX TRANSMISSION REPORT", "",
           "Job Number     : " + job["job"]]
    if job.get("resend_of"):
        out.append("Resubmission of: " + job["resend_of"])
    out += ["Account Number : " + uan,
            "User's Filename: " + job["xip"],
            "Submitted      : " + fmt_stamp(job["submitted"]),
            "Status         : " + status,
            "Pages          : %d" % pages,
            "",
            "Sent %d,     Cancelled %d" % (sent, cancelled),
            "Total %d" % len(dests),
            ""]
    chunks = [list(range(i, min(i + DEST_LINES_PER_PAGE, len(dests))))
              for i in range(0, max(len(dests), 1), DEST_LINES_PER_PAGE)]
    for pi, chunk in enumerate(chunks):
        if pi:
            out.append("")
        out.append(("  JOB %s%s" % (job["job"], " (CONTINUED)" if pi else "")).ljust(56)
                   + "PAGE %d OF %d" % (pi + 1, len(chunks)))
        out.append("")
        out.append(REPORT_HEADER)
        for i in chunk:
            code, when = st[i]
            d = dests[i]
            stamp = time.strftime("%m/%d %H:%M", time.localtime(when)) if when else ""
            out.append(("  " + ("%s-%04d" % (job["job"], i + 1)).ljust(21)
                        + d["fax"].replace(" ", "")[:16].ljust(16) + code + "  "
                        + stamp.ljust(11) + " " + ("%4d" % d["pages"]) + "  " + d["name"]).rstrip())
    out += ["", "END OF REPORT"]
    return ("\r\n".join(out) + "\r\n").encode("cp949", "replace")
