"""Fault switches, set at start and through the control endpoint."""

import json
import re
import threading
from types import MappingProxyType

SERVICES = ("submit", "report", "web", "linkage", "sms", "download")


class KnobError(ValueError):
    pass


def _as_bool(text):
    t = str(text).strip().lower()
    if t in ("1", "true", "yes", "on"):
        return True
    if t in ("0", "false", "no", "off", ""):
        return False
    raise KnobError("not a yes/no value: %r" % text)


def _as_number(text, kind, low=0):
    try:
        v = kind(text)
    except (TypeError, ValueError):
        raise KnobError("not a number: %r" % text)
    if v != v or v < low:
        raise KnobError("out of range: %r" % text)
    return v


class Knobs:
    """Fault switches.  Each per-service knob maps a service name (or
    "all") to a value; a value of 0 or "" removes the entry."""

    PER_SERVICE = MappingProxyType({
        "stall_before": float,
        "stall_mid": float,
        "stall_at": int,
        "drop_after": int,
        "drop_mid": int,
        "rate": int,
        "endless": int,
        "claim_size": int,
        "http_status": int,
        "redirect": str,
    })
    SCALAR = MappingProxyType({"report_delay": float, "dos_listing": bool, "days_back": int,
                               "linkage_answer": str, "linkage_body": str,
                               "linkage_error": str, "redirect_installer": str})
    LINKAGE_ANSWERS = ("", "ok", "none", "error", "bare", "fail")

    def __init__(self):
        self.lock = threading.Lock()
        self.values = self._defaults()
        self.start_values = self._copy()

    def _defaults(self):
        v = {"refuse_login": []}
        for k in self.PER_SERVICE:
            v[k] = {}
        v.update({"report_delay": 0.0, "dos_listing": False, "days_back": 0,
                  "linkage_answer": "", "linkage_body": "", "linkage_error": "",
                  "redirect_installer": ""})
        return v

    def _copy(self):
        return json.loads(json.dumps(self.values))

    def mark_start(self):
        with self.lock:
            self.start_values = self._copy()

    def reset(self):
        with self.lock:
            self.values = json.loads(json.dumps(self.start_values))

    def snapshot(self):
        with self.lock:
            return self._copy()

    def get(self, name, service=None):
        with self.lock:
            v = self.values[name]
            if service is None:
                return v
            if name == "refuse_login":
                return service in v or "all" in v
            return v.get(service, v.get("all"))

    def _set_one(self, key, value):
        name, _, service = key.partition(".")
        if name == "refuse_login":
            if isinstance(value, str):
                items = [s.strip() for s in value.split(",") if s.strip()]
            elif isinstance(value, list):
                items = [str(s) for s in value]
            elif value is None or value is False:
                items = []
            else:
                raise KnobError("refuse_login takes a list of services")
            for s in items:
                if s not in SERVICES and s != "all":
                    raise KnobError("unknown service %r" % s)
            self.values[name] = items
        elif name in self.PER_SERVICE:
            kind = self.PER_SERVICE[name]
            if not service and isinstance(value, dict):
                for s, v in value.items():
                    self._set_one("%s.%s" % (name, s), v)
                return
            if service not in SERVICES and service != "all":
                raise KnobError("%s needs a service: %s.SERVICE (one of %s or all)"
                                % (name, name, ", ".join(SERVICES)))
            if value in (None, "", 0, "0", False):
                self.values[name].pop(service, None)
                return
            if kind is str:
                v = str(value)
                if not re.match(r"https?://", v):
                    raise KnobError("redirect wants an http URL")
            else:
                v = _as_number(value, kind)
            if name == "http_status" and not 100 <= v <= 599:
                raise KnobError("http_status out of range")
            self.values[name][service] = v
        elif name in self.SCALAR and not service:
            kind = self.SCALAR[name]
            if kind is str:
                v = "" if value is None else str(value)
                if name == "linkage_answer" and v not in self.LINKAGE_ANSWERS:
                    raise KnobError("linkage_answer is one of ok, none, error, bare, fail "
                                    "(or empty for the accounts' own answers)")
                self.values[name] = v
                return
            self.values[name] = _as_bool(value) if kind is bool else _as_number(value, kind)
        else:
            raise KnobError("unknown knob %r" % key)

    def update(self, pairs):
        """pairs: iterable of (key, value); applied all or nothing."""
        with self.lock:
            saved = self._copy()
            try:
                for k, v in pairs:
                    self._set_one(k, v)
            except Exception:
                self.values = saved
                raise
            return self._copy()
