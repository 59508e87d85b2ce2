"""The one way an HTTP request reaches its answer: a server carries a Router, the
handler looks the request's method and path up in it and calls what it finds.  The
service handler adds what the fax service's hosts share (the per-service knobs, raw
CP949 request lines, bodies, paced answers); the control handler answers in JSON."""

import http.server
import json
import logging
import re
import socket
import time
import traceback
import urllib.parse

from . import hostile
from .wire import parse_query

LOG = logging.getLogger("sandbox")

MAX_BODY = 64 * 1024 * 1024


class HttpFail(Exception):
    def __init__(self, status, text):
        Exception.__init__(self, text)
        self.status = status
        self.text = text


class Router:
    """(method, path) to a function called with the request handler and the groups of
    the path's pattern.  A path is matched whole, as a literal or as a pattern."""

    def __init__(self):
        self._routes = []

    def add(self, method, path, fn):
        self._routes.append((method, re.compile(re.escape(path), re.DOTALL), fn))

    def add_pattern(self, method, pattern, fn):
        self._routes.append((method, re.compile(pattern, re.DOTALL), fn))

    def find(self, method, path):
        for m, rx, fn in self._routes:
            if m == method:
                hit = rx.fullmatch(path)
                if hit:
                    return fn, hit.groups()
        return None, ()


class RoutedServer(http.server.ThreadingHTTPServer):
    """A listener of one service: its name (for the knobs and the log), its routes and
    the knobs it obeys."""
    daemon_threads = True
    allow_reuse_address = False
    request_queue_size = 64

    def __init__(self, service, router, knobs, handler):
        self.service = service
        self.router = router
        self.knobs = knobs
        http.server.ThreadingHTTPServer.__init__(self, ("127.0.0.1", 0), handler)

    def handle_error(self, request, client_address):
        LOG.warning("http connection error:\n%s", traceback.format_exc())


class RoutedHandler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    @property
    def service(self):
        return self.server.service

    @property
    def knobs(self):
        return self.server.knobs

    def log_message(self, fmt, *args):
        LOG.info("%s %s", self.service, fmt % args)

    def do_GET(self):
        self._dispatch("GET")

    def do_POST(self):
        self._dispatch("POST")

    def _dispatch(self, method):
        try:
            # one handler object serves every request of a kept-alive connection
            self._body = None
            self.method = method
            path, _, qs = self.path.partition("?")
            self.query = parse_query(qs)
            self.route_path = self.path_for_routes(path)
            if self.answered_before_routing():
                return
            fn, groups = self.server.router.find("GET" if method == "HEAD" else method,
                                                 self.route_path)
            if fn is None:
                return self.not_found()
            fn(self, *groups)
        except HttpFail as fail:
            self.answer_failure(fail)
        except (ConnectionError, socket.timeout, BrokenPipeError):
            self.close_connection = True
        except Exception as err:
            LOG.error("%s: %s", self.service, traceback.format_exc())
            try:
                self.answer_internal_error(err)
            except Exception:
                self.close_connection = True

    # what a kind of handler decides
    def path_for_routes(self, path):
        return path

    def answered_before_routing(self):
        return False

    def not_found(self):
        raise HttpFail(404, "Not found: " + self.route_path)

    def answer_failure(self, fail):
        raise NotImplementedError

    def answer_internal_error(self, err):
        raise NotImplementedError


class ServiceHandler(RoutedHandler):
    """The fax service's HTTP hosts: the web host, the linkage host, the SMS gateway and
    the download server."""
    server_version = "LumoWeb/2.1"
    sys_version = ""
    timeout = 120

    def parse_request(self):
        # Raw CP949 bytes in the request line are legal for our clients;
        # some of them (0x85, 0xA0) would split the line as "white space".
        self.raw_requestline = re.sub(rb"[\x80-\xff]", lambda m: b"%%%02X" % m.group()[0],
                                      self.raw_requestline)
        return http.server.BaseHTTPRequestHandler.parse_request(self)

    def do_HEAD(self):
        self._dispatch("HEAD")

    def version_string(self):
        return self.server_version

    def path_for_routes(self, path):
        return urllib.parse.unquote(path, "latin-1")

    def answered_before_routing(self):
        stall = self.knobs.get("stall_before", self.service)
        if stall:
            time.sleep(stall)
        status = self.knobs.get("http_status", self.service)
        if status:
            self.read_body()
            self.reply(status, ("Sandbox answers %d by the http_status knob.\r\n"
                                % status).encode(), "text/plain")
            return True
        target = self.knobs.get("redirect", self.service)
        if target:
            self.read_body()
            self.reply(302, b"Moved.\r\n", "text/plain", [("Location", target)])
            return True
        return False

    def not_found(self):
        self.read_body()
        RoutedHandler.not_found(self)

    def answer_failure(self, fail):
        self.reply(fail.status, (fail.text + "\r\n").encode("utf-8"), "text/plain")

    def answer_internal_error(self, err):
        self.reply(500, b"Internal error in the sandbox.\r\n", "text/plain")

    def read_body(self):
        if getattr(self, "_body", None) is not None:
            return self._body
        if self.headers.get("Transfer-Encoding", "").lower() == "chunked":
            parts, total = [], 0
            while True:
                size_line = self.rfile.readline(1024)
                try:
                    size = int(size_line.split(b";")[0].strip(), 16)
                except ValueError:
                    self.close_connection = True
                    raise HttpFail(400, "bad chunked body")
                if size == 0:
                    while self.rfile.readline(1024) not in (b"\r\n", b"\n", b""):
                        pass
                    break
                total += size
                if total > MAX_BODY:
                    self.close_connection = True
                    raise HttpFail(413, "body too large")
                parts.append(self.rfile.read(size))
                self.rfile.readline(1024)
            self._body = b"".join(parts)
            return self._body
        try:
            length = int(self.headers.get("Content-Length") or 0)
        except ValueError:
            self.close_connection = True
            raise HttpFail(400, "bad Content-Length")
        if length < 0 or length > MAX_BODY:
            self.close_connection = True
            raise HttpFail(413, "body too large")
        self._body = self.rfile.read(length) if length else b""
        if len(self._body) < length:
            self.close_connection = True
            raise ConnectionError("short body")
        return self._body

    def reply(self, status, body, ctype, headers=()):
        if self.method != "HEAD" and getattr(self, "_body", None) is None:
            # an unread body would be taken for the next request
            try:
                self.read_body()
            except (HttpFail, OSError):
                self.close_connection = True
        knobs = self.knobs
        bad = hostile.wanted(knobs, self.service)
        if bad is not None and (bad[0] or bad[1]) and self.method != "HEAD":
            self.reply_hostile(status, body, ctype, headers, *bad)
            return
        self.send_response(status)
        self.send_header("Content-Type", ctype)
        self.send_header("Content-Length", str(len(body)))
        for k, v in headers:
            self.send_header(k, v)
        if self.close_connection:
            self.send_header("Connection", "close")
        self.end_headers()
        if self.method == "HEAD":
            return
        drop = knobs.get("drop_after", self.service)
        stall = knobs.get("stall_mid", self.service)
        if drop is None and knobs.get("drop_mid", self.service):
            drop = len(body) // 2
        if drop is not None and drop < len(body):
            self.write_paced(body[:drop])
            self.wfile.flush()
            self.close_connection = True
            try:
                self.connection.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass
            return
        if stall:
            at = knobs.get("stall_at", self.service)
            at = len(body) // 2 if at is None else min(at, len(body))
            self.write_paced(body[:at])
            self.wfile.flush()
            time.sleep(stall)
            body = body[at:]
        self.write_paced(body)

    def reply_hostile(self, status, body, ctype, headers, endless, claim, rate):
        """The body, then filler: without end (no Content-Length, the connection closes
        when the client gives up) or up to a Content-Length that claims `claim` bytes."""
        self.close_connection = True
        self.send_response(status)
        self.send_header("Content-Type", ctype)
        if claim and not endless:
            self.send_header("Content-Length", str(max(claim, len(body))))
        for k, v in headers:
            self.send_header(k, v)
        self.send_header("Connection", "close")
        self.end_headers()
        try:
            for piece in hostile.pieces(body, hostile.TEXT_FILLER, endless, claim, rate):
                self.wfile.write(piece)
                if rate:
                    self.wfile.flush()
        except OSError:
            pass  # the client gave up, as it should

    def write_paced(self, data):
        """Writes a response body, no faster than the rate knob allows (bytes a second),
        in tenth-of-a-second pieces so a client sees steady progress."""
        rate = self.knobs.get("rate", self.service)
        if not rate:
            self.wfile.write(data)
            return
        piece = max(1, rate // 10)
        for i in range(0, len(data), piece):
            self.wfile.write(data[i:i + piece])
            self.wfile.flush()
            time.sleep(len(data[i:i + piece]) / rate)

    def close_without_answer(self):
        self.close_connection = True
        try:
            self.connection.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass

    def cookies(self):
        out = {}
        for header in self.headers.get_all("Cookie") or []:
            for piece in header.split(";"):
                k, _, v = piece.strip().partition("=")
                if k:
                    out.setdefault(k, v)
        return out


class ControlHandler(RoutedHandler):
    """The test-only control endpoint: knobs and views, every answer JSON."""
    timeout = 60

    def answered_before_routing(self):
        if self.method == "POST":
            self.body = self._read_small_body()
        return False

    def _read_small_body(self):
        try:
            n = int(self.headers.get("Content-Length") or 0)
        except ValueError:
            n = 0
        return self.rfile.read(min(max(n, 0), MAX_BODY)) if n else b""

    def not_found(self):
        self.answer_json(404, {"error": "unknown path"})

    def answer_failure(self, fail):
        self.answer_json(fail.status, {"error": fail.text})

    def answer_internal_error(self, err):
        self.answer_json(500, {"error": str(err)})

    def answer_json(self, status, obj):
        body = (json.dumps(obj, ensure_ascii=False, indent=1) + "\n").encode("utf-8")
        self.answer_bytes(status, body, "application/json; charset=utf-8")

    def answer_bytes(self, status, body, ctype):
        knobs = self.knobs
        bad = hostile.wanted(knobs, self.service)
        if bad is not None and (bad[0] or bad[1]) and self.method != "HEAD":
            self.reply_hostile(status, body, ctype, headers, *bad)
            return
        self.send_response(status)
        self.send_header("Content-Type", ctype)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)


def make_server(service, router, knobs, handler=ServiceHandler):
    return RoutedServer(service, router, knobs, handler)
