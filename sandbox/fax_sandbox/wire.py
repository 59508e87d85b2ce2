"""Bytes as they arrive from clients, and the few ways the sandbox shows them."""

import os
import re
import time


def now():
    return time.time()


def fmt_stamp(t):
    return time.strftime("%Y/%m/%d %H:%M:%S", time.localtime(t))


def arg_bytes(text):
    """Command-line text as the CP949 bytes a client would send."""
    raw = os.fsencode(text)
    try:
        return raw.decode("utf-8").encode("cp949")
    except (UnicodeDecodeError, UnicodeEncodeError):
        return raw  # already CP949 (or something we keep verbatim)


def show(b):
    """Bytes from the wire as readable text for logs and JSON, never lossy
    in a way that hides what was sent: undecodable bytes stay visible as
    \\xNN escapes."""
    return b.decode("cp949", "backslashreplace")


def safe_folder(account_id):
    name = show(account_id)
    if re.fullmatch(r"[A-Za-z0-9][A-Za-z0-9._-]{0,63}", name):
        return name
    return "u_" + account_id.hex()


def unquote_bytes(text, plus_is_space=False):
    """Percent-decoding of a query value whose raw bytes arrive as latin-1
    characters; a '%' not followed by two hex digits stays as it is."""
    raw = text.encode("latin-1", "replace")
    if plus_is_space:
        raw = raw.replace(b"+", b" ")
    return re.sub(rb"%([0-9A-Fa-f]{2})", lambda m: bytes([int(m.group(1), 16)]), raw)


def parse_query(qs, plus_is_space=False):
    out = {}
    for piece in qs.split("&"):
        if not piece:
            continue
        key, _, value = piece.partition("=")
        key = unquote_bytes(key, plus_is_space).decode("latin-1")
        out.setdefault(key, unquote_bytes(value, plus_is_space))
    return out
