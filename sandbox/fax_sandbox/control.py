"""The control endpoint: fault knobs and the test views of jobs, submissions,
rejections, SMS batches and data connections."""

import json
import os

from .http_base import Router
from .knobs import KnobError
from .wire import parse_query


class Control:
    def __init__(self, store, knobs):
        self.store = store
        self.knobs = knobs

    def router(self):
        r = Router()
        r.add("GET", "/knobs", self.knob_values)
        r.add("GET", "/health", self.health)
        r.add("GET", "/jobs", self.jobs)
        r.add_pattern("GET", r"/jobs/(\d{8})", self.job)
        r.add("GET", "/submissions", self.log_view("submissions"))
        r.add("GET", "/rejections", self.log_view("rejections"))
        r.add("GET", "/sms", self.batches)
        r.add_pattern("GET", r"/sms/(S\d{6}|last)(?:/(request|request\.bin|part-\d+\.bin))?",
                      self.sms_request)
        r.add("GET", "/transfers", self.transfers)
        r.add("POST", "/knobs", self.set_knobs)
        r.add("POST", "/knobs/reset", self.reset_knobs)
        r.add("POST", "/resign", self.resign)
        return r

    def knob_values(self, h):
        h.answer_json(200, self.knobs.snapshot())

    def health(self, h):
        h.answer_json(200, {"ok": True})

    def jobs(self, h):
        self.store.deliver_due()
        h.answer_json(200, self.store.jobs_json())

    def job(self, h, job_no):
        self.store.deliver_due()
        job = self.store.job(job_no)
        if job is None:
            return h.answer_json(404, {"error": "no such job"})
        h.answer_json(200, self.store.job_json(job))

    def log_view(self, name):
        def view(h):
            path = self.store.log_path(name)
            out = []
            if os.path.exists(path):
                with open(path, "rb") as f:
                    out = [json.loads(x) for x in f.read().decode("utf-8").splitlines() if x]
            h.answer_json(200, out)
        return view

    def batches(self, h):
        h.answer_json(200, self.store.batches())

    def sms_request(self, h, batch, what):
        folder = self.store.sms_dir(batch)
        what = what or "request"
        name = "request.json" if what == "request" else what
        if not os.path.isfile(os.path.join(folder, name)):
            return h.answer_json(404, {"error": "no such batch or part"})
        with open(os.path.join(folder, name), "rb") as f:
            data = f.read()
        if name.endswith(".json"):
            return h.answer_json(200, json.loads(data.decode("utf-8")))
        h.answer_bytes(200, data, "application/octet-stream")

    def transfers(self, h):
        h.answer_json(200, self.store.transfers_seen())

    def set_knobs(self, h):
        """A form or a JSON object; all its values or none."""
        try:
            text = h.body.decode("utf-8", "replace").strip()
            if text.startswith("{"):
                obj = json.loads(text)
                if not isinstance(obj, dict):
                    raise KnobError("a JSON object is expected")
                pairs = list(obj.items())
            else:
                pairs = [(k, v.decode("utf-8", "replace"))
                         for k, v in parse_query(text, plus_is_space=True).items()]
            values = self.knobs.update(pairs)
        except ValueError as err:  # KnobError, or JSON that does not parse
            return h.answer_json(400, {"error": str(err)})
        h.answer_json(200, values)

    def reset_knobs(self, h):
        self.knobs.reset()
        h.answer_json(200, self.knobs.snapshot())

    def resign(self, h):
        h.answer_json(200, {"signature": self.store.sign_installer().hex()})
