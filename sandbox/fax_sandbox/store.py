"""Everything the sandbox keeps: accounts, jobs and their reports, web sessions, SMS
batches, the download files.  One object, one lock; the services get it passed."""

import glob
import hashlib
import logging
import os
import secrets
import threading

from . import signing
from .files import append_line, read_json, write_atomic, write_json
from .reports import render_report
from .submission import NAME_FORM, Rejected, check_submission, outcome
from .wire import fmt_stamp, now, safe_folder, show

LOG = logging.getLogger("sandbox")

FIRST_JOB = 20000001
FIRST_UAN = 1000001

NOTICE_PAGE = """<!DOCTYPE html>
<html lang="ko"><head><meta charset="utf-8"><title>루모팩스 공지사항</title></head>
<body style="font-family: sans-serif">
<h2>루모팩스 공지사항 (시험 서버)</h2>
<p>이 페이지는 OruFax 시험용 서버가 보여 주는 공지입니다.</p>
<p>This notice comes from the local OruFax sandbox.</p>
</body></html>
"""


class Store:
    """fax_accounts: [(id bytes, password bytes)]; sms_accounts: [(id, password,
    [reply numbers])]; knobs: the report delay is read from them at every look."""

    def __init__(self, root, fax_accounts, sms_accounts, knobs):
        self.root = os.path.abspath(root)
        self.knobs = knobs
        self.lock = threading.RLock()
        for sub in ("submit", "mailbox", "jobs", "sms", "download", "rejected"):
            os.makedirs(os.path.join(self.root, sub), exist_ok=True)
        self.meta_path = os.path.join(self.root, "state.json")
        self.meta = read_json(self.meta_path, {})
        self.meta.setdefault("next_job", FIRST_JOB)
        self.meta.setdefault("next_uan", FIRST_UAN)
        self.meta.setdefault("next_batch", 1)
        self.meta.setdefault("uans", {})
        self.fax = {}
        for ident, pw in fax_accounts:
            key = ident.hex()
            if key not in self.meta["uans"]:
                self.meta["uans"][key] = str(self.meta["next_uan"])
                self.meta["next_uan"] += 1
            self.fax[ident] = {"id": ident, "pw": pw, "uan": self.meta["uans"][key],
                               "folder": safe_folder(ident)}
            os.makedirs(self.submit_dir(ident), exist_ok=True)
            os.makedirs(self.mailbox_dir(ident), exist_ok=True)
        self.sms = {ident: {"id": ident, "pw": pw, "numbers": nums}
                    for ident, pw, nums in sms_accounts}
        self.transfers = []  # data connections, newest last (not kept over a restart)
        self.jobs = {}
        for path in glob.glob(os.path.join(self.root, "jobs", "*.json")):
            job = read_json(path, None)
            if isinstance(job, dict) and "job" in job:
                self.jobs[job["job"]] = job
        # jobs whose report is not in the mailbox yet; kept apart so that the
        # ticker does not walk every job ever made
        self.waiting = {n for n, j in self.jobs.items() if not j.get("delivered")}
        self.sessions = read_json(os.path.join(self.root, "sessions.json"), {})
        self._save_meta()
        self.seed_downloads()

    # paths
    def submit_dir(self, ident):
        return os.path.join(self.root, "submit", safe_folder(ident))

    def mailbox_dir(self, ident):
        return os.path.join(self.root, "mailbox", safe_folder(ident))

    def sms_dir(self, batch):
        """The folder of an SMS batch, or of the last upload ("last")."""
        return os.path.join(self.root, "sms", batch)

    def log_path(self, name):
        """submissions.log or rejections.log."""
        return os.path.join(self.root, name + ".log")

    def download_root(self):
        return os.path.join(self.root, "download")

    def _save_meta(self):
        write_json(self.meta_path, self.meta)

    def _save_job(self, job):
        write_json(os.path.join(self.root, "jobs", job["job"] + ".json"), job)

    def account_by_uan(self, uan):
        for acct in self.fax.values():
            if acct["uan"] == uan:
                return acct
        return None

    # jobs
    def _new_job_number(self):
        n = self.meta["next_job"]
        if n > 99999999:
            n = FIRST_JOB
        self.meta["next_job"] = n + 1
        self._save_meta()
        return "%08d" % n

    def _new_mailbox_name(self):
        alphabet = "abcdefghikmnpqrstuvwxyz0123456789"  # no j, l or o
        taken = {j.get("mailbox") for j in self.jobs.values()}
        while True:
            name = "mbx" + "".join(secrets.choice(alphabet) for _ in range(7))
            if name not in taken:
                return name

    def accept_upload(self, ident, path):
        """Called once a file has been stored on the submission host."""
        folder, fs_name = os.path.split(path)
        name = fs_name.encode("latin-1", "replace")
        if not name.lower().endswith(b".csv"):
            return
        with open(path, "rb") as f:
            data = f.read()
        stamp = now()
        with self.lock:
            try:
                used = self._job_of_file(ident, show(name))
                if used is not None:
                    # a service tells jobs apart by their file names: the same name
                    # twice is a client fault, not a second job
                    raise Rejected(0, "the submission name was already used by job %s" % used)
                dests, warnings = check_submission(data)
            except Rejected as rej:
                self.record_rejection(ident, name, rej.line, rej.reason, data, stamp)
                return
            if not NAME_FORM.match(name.decode("latin-1")):
                warnings.append("the file name does not have the form CC_yymmddHHmmss.csv")
            job_no = self._new_job_number()
            base = fs_name[:-4]
            for old in os.listdir(folder):
                if old.startswith(base + ".xip."):
                    try:
                        os.remove(os.path.join(folder, old))
                    except OSError:
                        pass
            xip_fs = base + ".xip." + job_no
            write_atomic(os.path.join(folder, xip_fs), job_no + "\r\n")
            write_atomic(os.path.join(self.root, "jobs", job_no + ".csv"), data)
            job = self._make_job(job_no, ident, show(name), show(name[:-4]) + ".xip",
                                 dests, generation=1, stamp=stamp)
            job["warnings"] = warnings
            self._save_job(job)
            append_line(self.log_path("submissions"),
                        {"time": fmt_stamp(stamp), "account": show(ident), "file": show(name),
                         "job": job_no, "destinations": [d["fax"] for d in dests],
                         "warnings": warnings, "bytes": len(data)})
            LOG.info("accepted %s from %s as job %s", show(name), show(ident), job_no)
            self.deliver_due()

    def _job_of_file(self, ident, file_name):
        """The job that an earlier upload of this name made for the account, or None."""
        for job_no, job in self.jobs.items():
            if (job.get("generation") == 1 and job.get("account") == ident.hex()
                    and job.get("file") == file_name):
                return job_no
        return None

    def record_rejection(self, ident, name, line, reason, data=None, stamp=None):
        """One line in rejections.log; the bytes, when there are any, in rejected/."""
        stamp = now() if stamp is None else stamp
        with self.lock:
            entry = {"time": fmt_stamp(stamp), "account": show(ident), "file": show(name),
                     "line": line, "reason": reason}
            if data is not None:
                seq = "%d_%06d" % (int(stamp), len(os.listdir(os.path.join(self.root, "rejected"))))
                keep = os.path.join(self.root, "rejected", seq + "_" + safe_folder(name))
                write_atomic(keep, data)
                entry["kept_as"] = keep
            append_line(self.log_path("rejections"), entry)
        LOG.info("rejected %s from %s: line %s: %s", show(name), show(ident), line, reason)

    def note_transfer(self, entry):
        """Remembers how a data connection was made (the latest ones only)."""
        with self.lock:
            self.transfers.append(entry)
            del self.transfers[:-1000]

    def _make_job(self, job_no, ident, file_name, xip, dests, generation, stamp):
        job = {"job": job_no, "account": ident.hex(), "account_shown": show(ident),
               "file": file_name, "xip": xip, "submitted": stamp, "generation": generation,
               "destinations": dests, "mailbox": self._new_mailbox_name(),
               "done_at": None, "delivered": False, "resent_as": None, "resend_of": None}
        self.jobs[job_no] = job
        self.waiting.add(job_no)
        return job

    def states(self, job, t):
        """(phase, [(code, completion time or None)]) of a job at time t."""
        dests = job["destinations"]
        final = [outcome(d["fax"], job["generation"]) for d in dests]
        done_at = job["done_at"]
        if done_at is None:
            delay = self.knobs.get("report_delay")
            if t >= job["submitted"] + delay:
                done_at = job["submitted"] + delay
        if done_at is not None:
            return "done", [(c, done_at) for c in final]
        delay = self.knobs.get("report_delay")
        if t >= job["submitted"] + delay / 2:
            half = len(dests) // 2
            mid = job["submitted"] + delay / 2
            return "running", [(final[i], mid) if i < half else ("INPR", None)
                               for i in range(len(dests))]
        return "pending", [("PEND", None) for _ in dests]

    def deliver_due(self):
        t = now()
        with self.lock:
            for job_no in sorted(self.waiting):
                job = self.jobs[job_no]
                phase, st = self.states(job, t)
                if phase != "done":
                    continue
                job["done_at"] = st[0][1] if st else t
                if job["done_at"] is None:
                    job["done_at"] = t
                ident = bytes.fromhex(job["account"])
                box = self.mailbox_dir(ident)
                os.makedirs(box, exist_ok=True)
                path = os.path.join(box, job["mailbox"])
                write_atomic(path, self.render(job, t))
                os.utime(path, (job["done_at"], job["done_at"]))
                job["delivered"] = True
                self._save_job(job)
                self.waiting.discard(job_no)

    def mailbox_jobs(self, ident):
        key = ident.hex()
        with self.lock:
            return {j["mailbox"]: j["job"] for j in self.jobs.values() if j["account"] == key}

    def render(self, job, t):
        phase, st = self.states(job, t)
        acct = self.fax.get(bytes.fromhex(job["account"]))
        uan = acct["uan"] if acct else self.meta["uans"].get(job["account"], "")
        return render_report(job, phase, st, uan, t)

    def job(self, job_no):
        with self.lock:
            return self.jobs.get(job_no)

    def jobs_json(self):
        with self.lock:
            return [self.job_json(j) for _, j in sorted(self.jobs.items())]

    def transfers_seen(self):
        with self.lock:
            return list(self.transfers)

    def resend(self, ident, job_no):
        """Returns the answer lines of the resend request."""
        with self.lock:
            self.deliver_due()
            job = self.jobs.get(job_no)
            if job is None or job["account"] != ident.hex():
                return ["Job %s was not found for this account." % job_no]
            if job["generation"] > 1:
                return ["Generation Limit: job %s is itself a resubmission (of job %s) and "
                        "cannot be resent." % (job_no, job["resend_of"])]
            if job["resent_as"]:
                return ["You have already resent job %s as job %s." % (job_no, job["resent_as"])]
            phase, st = self.states(job, now())
            if phase != "done":
                return ["Job %s is still in progress; nothing can be resent yet." % job_no]
            failed = [d for d, (c, _) in zip(job["destinations"], st) if c != "SENT"]
            if not failed:
                return ["Job %s has no failed destinations; nothing was resent." % job_no]
            new_no = self._new_job_number()
            new = self._make_job(new_no, ident, job["file"], job["xip"], failed,
                                 generation=job["generation"] + 1, stamp=now())
            new["resend_of"] = job_no
            new["warnings"] = []
            job["resent_as"] = new_no
            self._save_job(job)
            self._save_job(new)
            self.deliver_due()
            # characters 5 to 12 of this line carry the new job number
            return ["Job %s: %d failed destination(s) of job %s resubmitted as job %s."
                    % (new_no, len(failed), job_no, new_no)]

    def job_json(self, job):
        phase, st = self.states(job, now())
        out = dict(job)
        out["phase"] = phase
        out["outcomes"] = [{"fax": d["fax"], "status": c} for d, (c, _) in
                           zip(job["destinations"], st)]
        return out

    # web sessions
    def new_session(self, acct):
        token = secrets.token_hex(12)
        with self.lock:
            self.sessions[token] = {"uan": acct["uan"], "account": acct["id"].hex(),
                                    "since": now()}
            if len(self.sessions) > 1000:
                for old in sorted(self.sessions, key=lambda k: self.sessions[k]["since"])[:-500]:
                    del self.sessions[old]
            write_json(os.path.join(self.root, "sessions.json"), self.sessions)
        return token

    def session(self, token):
        with self.lock:
            s = self.sessions.get(token)
            if not s:
                return None
            acct = self.fax.get(bytes.fromhex(s["account"]))
            return acct if acct and acct["uan"] == s["uan"] else None

    # SMS batches
    def new_batch(self):
        with self.lock:
            n = self.meta["next_batch"]
            self.meta["next_batch"] = n + 1
            self._save_meta()
            return "S%06d" % n

    def batches(self, ident=None):
        out = []
        for path in sorted(glob.glob(os.path.join(self.root, "sms", "*", "batch.json"))):
            b = read_json(path, None)
            if b and (ident is None or b.get("account") == ident.hex()):
                out.append(b)
        return out

    # downloads
    def seed_downloads(self):
        root = self.download_root()
        files = {
            "Download/OruFAX/OruFAX_Version.ini": b"2015101601\r\n",
            "Download/OruFAX/OruFAX_Setup.exe": self.installer_script(),
            "Download/LumoFAX/Notice/NoticeInfo.ini": b"Y|notice.html|560|400\r\n",
            "Download/LumoFAX/Notice/notice.html": NOTICE_PAGE.encode("utf-8"),
        }
        for rel, data in files.items():
            path = os.path.join(root, rel)
            if not os.path.exists(path):
                os.makedirs(os.path.dirname(path), exist_ok=True)
                write_atomic(path, data)
        sig = os.path.join(root, "Download/OruFAX/OruFAX_Setup.exe.sig")
        if not os.path.exists(sig):
            self.sign_installer()
        write_atomic(os.path.join(root, "signing-public-key.hex"),
                     signing.public_key_hex() + "\n")

    def installer_runs(self):
        return os.path.join(self.root, "installer-runs.log")

    def installer_script(self):
        """A harmless installer: it installs nothing and leaves one line (time and current
        directory) in DIR/installer-runs.log, the mark that a client started it."""
        log = "'" + os.path.abspath(self.installer_runs()).replace("'", "'\\''") + "'"
        return ("#!/bin/sh\n# OruFax sandbox installer: installs nothing, only notes that it ran.\n"
                "echo \"$(date '+%Y/%m/%d %H:%M:%S') $(pwd)\" >> " + log + "\nexit 0\n").encode("utf-8")

    def manifest(self):
        """The bytes of the signed release manifest: DIR/download/.../OruFAX_Manifest.ini
        when a test put one there, else one made now from the served version file and
        installer (None when the version file holds no usable number)."""
        folder = os.path.join(self.download_root(), "Download/OruFAX")
        pinned = os.path.join(folder, "OruFAX_Manifest.ini")
        if os.path.isfile(pinned):
            with open(pinned, "rb") as f:
                return f.read()
        try:
            with open(os.path.join(folder, "OruFAX_Version.ini"), "rb") as f:
                version = int(f.read().strip().replace(b"\r\n", b"").decode("ascii"))
            with open(os.path.join(folder, "OruFAX_Setup.exe"), "rb") as f:
                installer = f.read()
        except (OSError, ValueError, UnicodeDecodeError):
            return None
        if not 0 < version <= 2 ** 31 - 1:
            return None
        return ("OruFaxUpdateManifest=1\r\nVersion=%d\r\nInstallerSize=%d\r\nInstallerSHA256=%s\r\n"
                % (version, len(installer), hashlib.sha256(installer).hexdigest())).encode("ascii")

    def manifest_signature(self):
        """DIR/download/.../OruFAX_Manifest.ini.sig when a test put one there, else the
        signature of the manifest served now."""
        pinned = os.path.join(self.download_root(), "Download/OruFAX/OruFAX_Manifest.ini.sig")
        if os.path.isfile(pinned):
            with open(pinned, "rb") as f:
                return f.read()
        manifest = self.manifest()
        return None if manifest is None else signing.sign(manifest)

    def sign_installer(self):
        root = self.download_root()
        setup = os.path.join(root, "Download/OruFAX/OruFAX_Setup.exe")
        with open(setup, "rb") as f:
            sig = signing.sign(f.read())
        write_atomic(setup + ".sig", sig)
        return sig
