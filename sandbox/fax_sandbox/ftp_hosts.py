"""The submission host and the report mailbox: pyftpdlib with the sandbox's own
accounts, listings, upload check and mid-transfer faults.  Each server's handler class
carries the store and the knobs it works with."""

import fnmatch
import glob
import logging
import os
import threading
import time
import traceback

from pyftpdlib.authorizers import AuthenticationFailed
from pyftpdlib.filesystems import AbstractedFS
from pyftpdlib.handlers import ActiveDTP, DTPHandler, FTPHandler, PassiveDTP
from pyftpdlib.ioloop import IOLoop
from pyftpdlib.servers import ThreadedFTPServer

from . import hostile
from .wire import fmt_stamp, now, show

LOG = logging.getLogger("sandbox")

MONTHS = ("Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec")


class Authorizer:
    def __init__(self, service, perm, store, knobs):
        self.service = service
        self.perm = perm
        self.store = store
        self.knobs = knobs

    def _account(self, username):
        return self.store.fax.get(username.encode("latin-1", "replace"))

    def validate_authentication(self, username, password, handler):
        if self.knobs.get("refuse_login", self.service):
            raise AuthenticationFailed("Login refused by the service.")
        acct = self._account(username)
        if acct is None or acct["pw"] != password.encode("latin-1", "replace"):
            raise AuthenticationFailed("Login incorrect.")

    def get_home_dir(self, username):
        ident = self._account(username)["id"]
        d = (self.store.submit_dir(ident) if self.service == "submit"
             else self.store.mailbox_dir(ident))
        os.makedirs(d, exist_ok=True)
        return d

    def has_user(self, username):
        return self._account(username) is not None

    def has_perm(self, username, perm, path=None):
        return perm in self.perm

    def get_perms(self, username):
        return self.perm

    def get_msg_login(self, username):
        return "Logged in."

    def get_msg_quit(self, username):
        return "Goodbye."

    def impersonate_user(self, username, password):
        pass

    def terminate_impersonation(self, username):
        pass


class SandboxFS(AbstractedFS):
    """Shifts modification dates back by the days_back knob, so a test can
    age the mailbox without waiting."""

    def _shift(self):
        return self.cmd_channel.knobs.get("days_back") * 86400

    def stat(self, path):
        st = os.stat(path)
        d = self._shift()
        if not d:
            return st
        return os.stat_result((st.st_mode, st.st_ino, st.st_dev, st.st_nlink, st.st_uid,
                               st.st_gid, st.st_size, int(st.st_atime),
                               int(st.st_mtime - d), int(st.st_ctime)))

    lstat = stat

    def getmtime(self, path):
        return os.path.getmtime(path) - self._shift()


class SandboxPassiveDTP(PassiveDTP):
    """Passive mode: the client opened the data connection."""

    def handle_accepted(self, sock, addr):
        self.cmd_channel._data_opened_by = "client"
        return PassiveDTP.handle_accepted(self, sock, addr)


class SandboxActiveDTP(ActiveDTP):
    """Active mode: the server opened the data connection."""

    def handle_connect(self):
        self.cmd_channel._data_opened_by = "server"
        return ActiveDTP.handle_connect(self)


class SandboxDTP(DTPHandler):
    """Data channel with the mid-transfer faults: a stall and a drop."""

    def __init__(self, sock, cmd_channel):
        DTPHandler.__init__(self, sock, cmd_channel)
        self._opened_by = getattr(cmd_channel, "_data_opened_by", None)
        self._noted = False
        svc = cmd_channel.service
        self._moved = 0
        self._stalled = False
        self._dropped = False
        knobs = cmd_channel.knobs
        self._drop = knobs.get("drop_after", svc)
        self._stall = knobs.get("stall_mid", svc)
        self._stall_at = knobs.get("stall_at", svc)

    def use_sendfile(self):
        return False

    def _stall_point(self):
        if self._stall_at is not None:
            return self._stall_at
        size = getattr(self.cmd_channel, "_payload_size", None)
        return size // 2 if size else 0

    def _drop_now(self):
        self._dropped = True
        self._resp = None
        try:
            self.cmd_channel.close()
        except Exception:
            pass
        raise ConnectionAbortedError("dropped by the drop_after knob")

    def _limit(self, want):
        if self._drop is not None:
            room = self._drop - self._moved
            if room <= 0:
                self._drop_now()
            want = min(want, room)
        if self._stall and not self._stalled:
            at = self._stall_point()
            if self._moved >= at:
                self._stalled = True
                time.sleep(self._stall)
            else:
                want = min(want, at - self._moved)
        return want

    def send(self, data):
        n = self._limit(len(data))
        sent = DTPHandler.send(self, data[:n])
        self._moved += sent
        return sent

    def recv(self, buffer_size):
        n = self._limit(buffer_size)
        chunk = DTPHandler.recv(self, max(n, 1))
        self._moved += len(chunk)
        return chunk

    def handle_error(self):
        if self._dropped:
            try:
                self._resp = None
                self.close()
            except Exception:
                pass
            return
        DTPHandler.handle_error(self)

    def close(self):
        if not getattr(self, "_noted", True) and self.cmd:
            self._noted = True
            channel = self.cmd_channel
            channel.store.note_transfer({"time": fmt_stamp(now()), "service": channel.service,
                                         "account": show((channel.username or "")
                                                         .encode("latin-1", "replace")),
                                         "command": self.cmd, "opened_by": self._opened_by,
                                         "bytes": getattr(self, "_moved", 0)})
        # the check of an upload runs before "226", so that a client that
        # asks for the job name right after the transfer finds it
        if (not self._closed and self.receive and self.transfer_finished
                and not self._dropped and self.file_obj is not None):
            try:
                if not self.file_obj.closed:
                    self.file_obj.close()
                self.cmd_channel.after_upload(self.file_obj.name)
            except Exception:
                LOG.error("upload processing failed:\n%s", traceback.format_exc())
        if self._dropped:
            self._resp = None
        DTPHandler.close(self)


class SandboxFTPHandler(FTPHandler):
    service = "submit"
    dtp_handler = SandboxDTP
    passive_dtp = SandboxPassiveDTP
    active_dtp = SandboxActiveDTP
    abstracted_fs = SandboxFS
    use_sendfile = False
    timeout = 300
    banner = "LumoFax FTP service ready."
    auth_failed_timeout = 0.2
    permit_foreign_addresses = False
    tcp_no_delay = True
    store = None  # set by make_ftp
    knobs = None

    def decode(self, data):
        # latin-1 keeps every byte: names and passwords are CP949 on the wire
        return data.decode("latin-1")

    def push(self, s):
        if isinstance(s, str):
            s = s.encode("latin-1", "replace")
        super(FTPHandler, self).push(s)

    def process_command(self, cmd, *args, **kwargs):
        stall = self.knobs.get("stall_before", self.service)
        if stall:
            time.sleep(stall)
        if self.service == "report" and self.authenticated:
            self.store.deliver_due()
        return FTPHandler.process_command(self, cmd, *args, **kwargs)

    def after_upload(self, path):
        if self.service == "submit":
            self.store.accept_upload(self.username.encode("latin-1", "replace"), path)

    def on_file_received(self, file):
        pass

    def on_incomplete_file_received(self, file):
        try:
            os.remove(file)
        except OSError:
            pass

    # listings: globbing in the last component, our own line forms
    def _names(self, path):
        base, pat = os.path.split(path)
        if glob.has_magic(pat):
            if not self.fs.isdir(base):
                raise FileNotFoundError("No such directory")
            return base, sorted(n for n in self.fs.listdir(base)
                                if fnmatch.fnmatchcase(n, pat) and not n.startswith("."))
        if self.fs.isdir(path):
            return path, sorted(n for n in self.fs.listdir(path) if not n.startswith("."))
        self.fs.lstat(path)
        return base, [pat]

    def ftp_LIST(self, path):
        try:
            base, names = self._names(path)
            jobs = self.store.mailbox_jobs(self.username.encode("latin-1", "replace")) \
                if self.service == "report" else {}
            dos = self.knobs.get("dos_listing")
            lines = []
            for n in names:
                try:
                    st = self.fs.stat(os.path.join(base, n))
                except OSError:
                    continue
                lines.append(list_line(n, st, jobs.get(n), dos,
                                       self.knobs.get("claim_size", self.service)))
        except OSError as err:
            self.respond("550 %s." % (err.strerror or err))
            return
        data = "".join(lines).encode("latin-1", "replace")
        self._payload_size = len(data)
        self._push_answer(data, hostile.LISTING_FILLER, "LIST")
        return path

    def _push_answer(self, data, filler, cmd):
        """Sends a listing, or a downloaded file's bytes, as the hostile knobs ask."""
        knobs = hostile.wanted(self.knobs, self.service)
        if knobs is None:
            self.push_dtp_data(data, cmd=cmd)
            return
        endless, claim, rate = knobs
        if cmd != "RETR":
            claim = None  # a claimed size is the files' size: listings name it instead
        self.push_dtp_data(hostile.Producer(hostile.pieces(data, filler, endless, claim, rate)),
                           isproducer=True, cmd=cmd)

    def ftp_NLST(self, path):
        try:
            _, names = self._names(path)
        except OSError as err:
            self.respond("550 %s." % (err.strerror or err))
            return
        data = "".join(n + "\r\n" for n in names).encode("latin-1", "replace")
        self._payload_size = len(data)
        self._push_answer(data, b"mbxfiller0\r\n", "NLST")
        return path

    def ftp_RETR(self, file):
        try:
            self._payload_size = os.path.getsize(file)
        except OSError:
            self._payload_size = None
        if hostile.wanted(self.knobs, self.service) is None:
            return FTPHandler.ftp_RETR(self, file)
        try:
            with open(file, "rb") as f:
                data = f.read()
        except OSError as err:
            self.respond("550 %s." % (err.strerror or err))
            return
        self._push_answer(data, hostile.TEXT_FILLER, "RETR")
        return file

    def ftp_SIZE(self, path):
        if self.knobs.get("endless", self.service):
            # an answer without end has no size to tell: a server without SIZE
            self.respond("502 SIZE not implemented.")
            return
        claim = self.knobs.get("claim_size", self.service)
        if claim and self.fs.isfile(self.fs.realpath(path)):
            self.respond("213 %d" % claim)
            return
        return FTPHandler.ftp_SIZE(self, path)

    def _refuse_upload(self, file, code, reason):
        self.store.record_rejection(self.username.encode("latin-1", "replace"),
                               os.path.basename(file).encode("latin-1", "replace"), 0, reason)
        self.respond("%d %s." % (code, reason[0].upper() + reason[1:]))

    def ftp_STOR(self, file, mode="w"):
        self._payload_size = None
        # submissions go into the login folder; a client that puts them elsewhere
        # would wait for a job that never comes
        home = os.path.realpath(self.fs.root)
        if os.path.realpath(os.path.dirname(file)) != home:
            self._refuse_upload(file, 553, "uploads go into the login folder, not into %s"
                                % self.fs.fs2ftp(os.path.dirname(file)))
            return
        return FTPHandler.ftp_STOR(self, file, mode)

    def ftp_APPE(self, file):
        # bytes added to a file that was already submitted would change a job that
        # the service has taken
        if os.path.exists(file):
            self._refuse_upload(file, 550, "appending to an existing submission is not allowed")
            return
        return FTPHandler.ftp_APPE(self, file)


class ReportFTPHandler(SandboxFTPHandler):
    service = "report"
    banner = "LumoFax report mailbox ready."


def list_line(name, st, job, dos, claim=None):
    owner = ("J" + job) if job else "lumofax"
    size = claim or st.st_size
    t = time.localtime(st.st_mtime)
    if dos:
        hour = t.tm_hour % 12 or 12
        stamp = "%02d-%02d-%02d  %02d:%02d%s" % (t.tm_mon, t.tm_mday, t.tm_year % 100, hour,
                                                  t.tm_min, "AM" if t.tm_hour < 12 else "PM")
        tail = ("  J" + job) if job else ""
        return "%s%20d %s%s\r\n" % (stamp, size, name, tail)
    age = now() - st.st_mtime
    if -3600 < age < 180 * 86400:
        when = "%s %02d %02d:%02d" % (MONTHS[t.tm_mon - 1], t.tm_mday, t.tm_hour, t.tm_min)
    else:
        when = "%s %02d  %04d" % (MONTHS[t.tm_mon - 1], t.tm_mday, t.tm_year)
    return "-rw-r--r--   1 %-9s lumofax %10d %s %s\r\n" % (owner, size, when, name)


class SandboxFTPServer(ThreadedFTPServer):
    # connection threads are daemons: a stalled one must not hold up a stop
    join_timeout = 0.1

    def _start_task(self, *args, **kwargs):
        t = threading.Thread(*args, **kwargs)
        t.daemon = True
        return t


def make_ftp(service, store, knobs):
    handler_cls = SandboxFTPHandler if service == "submit" else ReportFTPHandler
    perm = "elradfmwMT" if service == "submit" else "elrd"
    # pyftpdlib makes a handler of this class for every connection: what they share is
    # set on the class, one class a server
    handler = type(handler_cls.__name__ + "_" + service, (handler_cls,),
                   {"authorizer": Authorizer(service, perm, store, knobs),
                    "store": store, "knobs": knobs})
    # each server polls its own loop: the default one is shared process-wide
    server = SandboxFTPServer(("127.0.0.1", 0), handler, ioloop=IOLoop())
    server.max_cons = 256
    return server


