"""Start-up: the command line, the services on free loopback ports, the endpoints file,
the report ticker, and a clean stop on SIGTERM or SIGINT."""

import argparse
import logging
import os
import re
import signal
import socket
import sys
import threading
import time
import traceback

from . import __doc__ as PACKAGE_DOC
from . import signing
from .control import Control
from .files import write_atomic
from .ftp_hosts import make_ftp
from .http_base import ControlHandler, make_server
from .knobs import KnobError, Knobs
from .sms_gateway import SmsGateway
from .store import Store
from .web_hosts import DownloadHost, LinkageHost, WebHost
from .wire import arg_bytes, fmt_stamp, now

LOG = logging.getLogger("sandbox")

DEMO_FAX_ACCOUNT = (b"demo", b"demo1234")
DEMO_SMS_ACCOUNT = (b"demo", b"demo1234", ("0212345678", "01012345678"))


def parse_args(argv, knobs):
    """The command line; the start values of the knobs are set on knobs.  Returns
    (args, fax accounts, SMS accounts)."""
    ap = argparse.ArgumentParser(prog="fax-sandbox", description=PACKAGE_DOC.split("\n\n")[0])
    ap.add_argument("--state", required=True, help="state folder (created when missing)")
    ap.add_argument("--endpoints-file", required=True, help="endpoints file to write")
    ap.add_argument("--account", action="append", default=[], metavar="ID:PW",
                    help="fax-service account (repeatable); without it: demo:demo1234")
    ap.add_argument("--sms-account", action="append", default=[],
                    metavar="ID:PW:NUMBER[,NUMBER...]",
                    help="SMS account with its reply numbers (repeatable); without it: "
                         "demo:demo1234:0212345678,01012345678")
    ap.add_argument("--report-delay", type=float, default=0.0, metavar="SECONDS",
                    help="time from submission to the final report (default 0)")
    ap.add_argument("--knob", action="append", default=[], metavar="NAME=VALUE",
                    help="set a fault knob at start, e.g. stall_before.web=3 (repeatable)")
    args = ap.parse_args(argv)
    fax = []
    for a in args.account:
        ident, sep, pw = a.partition(":")
        if not sep or not ident:
            ap.error("--account wants ID:PW, got %r" % a)
        fax.append((arg_bytes(ident), arg_bytes(pw)))
    sms = []
    for a in args.sms_account:
        ident, sep, rest = a.partition(":")
        pw, sep2, nums = rest.rpartition(":")
        if not sep or not sep2 or not ident:
            ap.error("--sms-account wants ID:PW:NUMBER[,NUMBER...], got %r" % a)
        numbers = [re.sub(r"\D", "", n) for n in nums.split(",") if n.strip()]
        if any(not n for n in numbers):
            ap.error("reply numbers must hold digits: %r" % a)
        sms.append((arg_bytes(ident), arg_bytes(pw), numbers))
    if not fax:
        fax = [DEMO_FAX_ACCOUNT]
    if not sms:
        sms = [(DEMO_SMS_ACCOUNT[0], DEMO_SMS_ACCOUNT[1], list(DEMO_SMS_ACCOUNT[2]))]
    if args.report_delay < 0:
        ap.error("--report-delay must not be negative")
    pairs = [("report_delay", args.report_delay)]
    for k in args.knob:
        name, sep, value = k.partition("=")
        if not sep:
            ap.error("--knob wants NAME=VALUE, got %r" % k)
        pairs.append((name.strip(), value))
    try:
        knobs.update(pairs)
    except KnobError as err:
        ap.error(str(err))
    knobs.mark_start()
    return args, fax, sms


def wait_accepting(port):
    deadline = time.monotonic() + 10
    while True:
        try:
            with socket.create_connection(("127.0.0.1", port), timeout=2):
                return
        except OSError:
            if time.monotonic() > deadline:
                raise
            time.sleep(0.05)


class Sandbox:
    """Every service of one run, on its own port, around one store and one knob set."""

    def __init__(self, store, knobs, stop):
        self.store = store
        self.knobs = knobs
        self.stop = stop
        self.ftp = {"submit": make_ftp("submit", store, knobs),
                    "report": make_ftp("report", store, knobs)}
        self.http = {
            "web": make_server("web", WebHost(store, knobs).router(), knobs),
            "linkage": make_server("linkage", LinkageHost(store, knobs).router(), knobs),
            "sms": make_server("sms", SmsGateway(store, knobs).router(), knobs),
            "download": make_server("download", DownloadHost(store).router(), knobs),
        }
        self.control = make_server("control", Control(store, knobs).router(), knobs,
                                   ControlHandler)
        self.threads = []

    def _run_ftp(self, server):
        while not self.stop.is_set():
            try:
                server.serve_forever(timeout=0.2, blocking=False, handle_exit=False)
            except Exception:
                LOG.error("ftp loop: %s", traceback.format_exc())
                time.sleep(0.05)
        try:
            server.close_all()
        except Exception:
            pass

    def _ticker(self):
        while not self.stop.wait(0.5):
            try:
                self.store.deliver_due()
            except Exception:
                LOG.error("report delivery: %s", traceback.format_exc())

    def start(self):
        """Starts every service and returns their ports once each accepts."""
        http_servers = list(self.http.values()) + [self.control]
        self.threads = [threading.Thread(target=self._run_ftp, args=(s,), daemon=True)
                        for s in self.ftp.values()]
        self.threads += [threading.Thread(target=s.serve_forever, kwargs={"poll_interval": 0.2},
                                          daemon=True) for s in http_servers]
        self.threads.append(threading.Thread(target=self._ticker, daemon=True))
        for t in self.threads:
            t.start()
        ports = {k: s.address[1] for k, s in self.ftp.items()}
        ports.update({k: s.server_address[1] for k, s in self.http.items()})
        ports["control"] = self.control.server_address[1]
        for p in ports.values():
            wait_accepting(p)
        return ports

    def shut_down(self):
        self.stop.set()  # ends the FTP loops and the ticker
        for s in list(self.http.values()) + [self.control]:
            s.shutdown()
            s.server_close()
        for t in self.threads[:2]:  # the FTP loops
            t.join(5)


def endpoints_text(ports):
    web = "127.0.0.1:%d" % ports["web"]
    lines = [
        "# OruFax sandbox endpoints, written by sandbox/fax-sandbox (pid %d) at %s"
        % (os.getpid(), fmt_stamp(now())),
        "FaxSubmitHost=127.0.0.1:%d" % ports["submit"],
        "FaxReportHost=127.0.0.1:%d" % ports["report"],
        "FaxWebHost=" + web,
        "FaxLinkageHost=127.0.0.1:%d" % ports["linkage"],
        "SmsGatewayHost=127.0.0.1:%d" % ports["sms"],
        "DownloadHost=127.0.0.1:%d" % ports["download"],
        "HomePageUrl=http://%s/home" % web,
        "RemoteSupportUrl=http://%s/remote-support" % web,
        "SupportPhone=02-555-0100",
        "SandboxControl=127.0.0.1:%d" % ports["control"],
        "SandboxSigningKey=" + signing.public_key_hex(),
    ]
    return "\n".join(lines) + "\n"


def main(argv):
    knobs = Knobs()
    args, fax, sms = parse_args(argv, knobs)
    os.makedirs(args.state, exist_ok=True)
    log_handler = logging.FileHandler(os.path.join(args.state, "sandbox.log"), encoding="utf-8")
    log_handler.setFormatter(logging.Formatter("%(asctime)s %(name)s %(levelname)s %(message)s"))
    root = logging.getLogger()
    root.handlers[:] = [log_handler]
    root.setLevel(logging.INFO)
    store = Store(args.state, fax, sms, knobs)

    stop = threading.Event()
    signal.signal(signal.SIGTERM, lambda *_: stop.set())
    signal.signal(signal.SIGINT, lambda *_: stop.set())
    sandbox = Sandbox(store, knobs, stop)

    ports = sandbox.start()
    ep = os.path.abspath(args.endpoints_file)
    os.makedirs(os.path.dirname(ep), exist_ok=True)
    write_atomic(ep, endpoints_text(ports))
    LOG.info("ready: %s", ports)
    sys.stdout.write("ready\n")
    sys.stdout.flush()

    while not stop.wait(0.2):
        pass
    LOG.info("stopping")
    sandbox.shut_down()
    return 0
