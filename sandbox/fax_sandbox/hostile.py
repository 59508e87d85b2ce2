"""Answers of a misbehaving server, for the knobs endless, claim_size and rate: the real
bytes of an answer, then filler without end or up to a claimed size, paced or not.  The
client must end each of them within its deadline and its size limit."""

import time

# Filler that reads like more of the answer: a listing line for FTP listings (the client
# would take each for an entry), text lines for anything else.
LISTING_FILLER = b"-rw-r--r--   1 J99999999 lumofax        635 Dec 16 10:36 mbxfiller0\r\n"
TEXT_FILLER = b"more of an answer that does not end\r\n"

PIECE = 64 * 1024


def pieces(real, filler, endless=False, claim=None, rate=None):
    """Yields the answer in pieces: `real`, then `filler` repeated, for ever when
    `endless`, else up to `claim` bytes in all (nothing more without either).  With `rate`
    (bytes a second) no faster than that, in tenth-of-a-second pieces."""
    total = None if endless else max(claim or 0, len(real))
    size = max(1, rate // 10) if rate else PIECE
    block = filler * (PIECE // len(filler) + 1)
    sent = 0
    buffer = real
    while total is None or sent < total:
        if len(buffer) < size:
            buffer += block
        piece = buffer[:size]
        if total is not None:
            piece = piece[:total - sent]
        buffer = buffer[len(piece):]
        sent += len(piece)
        yield piece
        if rate:
            time.sleep(len(piece) / rate)


def wanted(knobs, service):
    """The hostile knobs set for `service`: (endless, claim, rate), or None."""
    endless = bool(knobs.get("endless", service))
    claim = knobs.get("claim_size", service)
    rate = knobs.get("rate", service)
    if not (endless or claim or rate):
        return None
    return endless, claim, rate


class Producer:
    """pyftpdlib's producer interface over pieces()."""

    def __init__(self, generator):
        self._gen = generator

    def more(self):
        return next(self._gen, b"")
