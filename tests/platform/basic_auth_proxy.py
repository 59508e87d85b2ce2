#!/usr/bin/python3
"""A small HTTP forward proxy with basic authentication, for the HTTP client's tests.

Forwards absolute-URI requests (GET, POST, HEAD) and tunnels CONNECT, but only to
127.0.0.1, and only for a client that sends the right Proxy-Authorization; others get 407.
Prints "ready PORT" when it listens. Every request it handles is appended to --log as
one line "METHOD TARGET STATUS", so a test can see that its request went through here.
"""

import argparse
import base64
import http.client
import http.server
import select
import socket
import sys
import threading
import urllib.parse

HOP_BY_HOP = {"connection", "keep-alive", "proxy-authorization", "proxy-authenticate",
              "proxy-connection", "te", "trailers", "transfer-encoding", "upgrade"}


def make_handler(expected, log_path):
    log_lock = threading.Lock()

    class Handler(http.server.BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def log_message(self, fmt, *args):
            pass

        def record(self, status):
            with log_lock, open(log_path, "a", encoding="latin-1") as f:
                f.write("%s %s %d\n" % (self.command, self.path, status))

        def authorised(self):
            given = self.headers.get("Proxy-Authorization", "")
            if given == expected:
                return True
            body = b"proxy authentication required\n"
            # Logged before answering, so a client that has its answer finds the line.
            self.record(407)
            self.send_response(407)
            self.send_header("Proxy-Authenticate", 'Basic realm="test proxy"')
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)
            return False

        def do_CONNECT(self):
            if not self.authorised():
                return
            host, _, port = self.path.rpartition(":")
            if host != "127.0.0.1":
                self.record(403)
                self.send_error(403, "only 127.0.0.1")
                return
            upstream = socket.create_connection((host, int(port)))
            self.record(200)
            self.send_response(200, "Connection established")
            self.end_headers()
            conns = [self.connection, upstream]
            while True:
                readable, _, _ = select.select(conns, [], [], 30)
                if not readable:
                    break
                for s in readable:
                    data = s.recv(65536)
                    if not data:
                        upstream.close()
                        return
                    (upstream if s is self.connection else self.connection).sendall(data)

        def forward(self):
            if not self.authorised():
                return
            url = urllib.parse.urlsplit(self.path)
            if url.scheme != "http" or url.hostname != "127.0.0.1":
                self.record(403)
                self.send_error(403, "only http://127.0.0.1")
                return
            length = int(self.headers.get("Content-Length", "0") or "0")
            body = self.rfile.read(length) if length else None
            headers = {k: v for k, v in self.headers.items() if k.lower() not in HOP_BY_HOP}
            target = url.path + ("?" + url.query if url.query else "")
            # Written by hand so that the target's bytes (raw CP949 included) go on as
            # they came; the request line was read as Latin-1.
            upstream = socket.create_connection((url.hostname, url.port or 80), timeout=60)
            lines = ["%s %s HTTP/1.1" % (self.command, target), "Host: %s" % url.netloc,
                     "Connection: close"]
            lines += ["%s: %s" % (k, v) for k, v in headers.items() if k.lower() != "host"]
            if body is not None and "content-length" not in {k.lower() for k in headers}:
                lines.append("Content-Length: %d" % len(body))
            upstream.sendall(("\r\n".join(lines) + "\r\n\r\n").encode("latin-1") + (body or b""))
            answer = http.client.HTTPResponse(upstream, method=self.command)
            answer.begin()
            data = answer.read()
            self.record(answer.status)
            self.send_response(answer.status, answer.reason)
            for k, v in answer.getheaders():
                if k.lower() not in HOP_BY_HOP and k.lower() != "content-length":
                    self.send_header(k, v)
            self.send_header("Content-Length", str(len(data)))
            self.end_headers()
            self.wfile.write(data)
            upstream.close()

        do_GET = forward
        do_POST = forward
        do_HEAD = forward

    return Handler


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--user", required=True)
    parser.add_argument("--password", required=True)
    parser.add_argument("--log", required=True)
    args = parser.parse_args()
    token = base64.b64encode(("%s:%s" % (args.user, args.password)).encode("utf-8")).decode("ascii")
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0),
                                             make_handler("Basic " + token, args.log))
    server.daemon_threads = True
    print("ready %d" % server.server_address[1], flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    main()
