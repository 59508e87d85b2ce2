"""State-folder files: written whole or not at all, read with a fallback."""

import json
import logging
import os
import threading

LOG = logging.getLogger("sandbox")


def write_atomic(path, data):
    if isinstance(data, str):
        data = data.encode("utf-8")
    tmp = "%s.tmp.%d.%d" % (path, os.getpid(), threading.get_ident())
    with open(tmp, "wb") as f:
        f.write(data)
        f.flush()
        os.fsync(f.fileno())
    os.replace(tmp, path)


def write_json(path, obj):
    write_atomic(path, json.dumps(obj, ensure_ascii=False, indent=1, sort_keys=True))


def read_json(path, default):
    try:
        with open(path, "rb") as f:
            return json.loads(f.read().decode("utf-8"))
    except FileNotFoundError:
        return default
    except (OSError, ValueError) as err:
        LOG.warning("unreadable %s (%s); starting from the default", path, err)
        return default


def append_line(path, obj):
    with open(path, "ab") as f:
        f.write(json.dumps(obj, ensure_ascii=False, sort_keys=True).encode("utf-8") + b"\n")
