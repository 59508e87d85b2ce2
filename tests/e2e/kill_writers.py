#!/usr/bin/env python3
"""Kills the writers of lasting data with SIGKILL at random moments and inspects every
file after every kill.

Writers: orufax-cli send (against the sandbox), convert, configure, reports fetch,
reports merge and reports live, all on one working folder and one settings store. After every kill:
  - the settings store is byte for byte one of the two versions configure writes;
  - the job register parses (CR LF lines, sorted keys of their own) and keeps every line
    it had; the destination directory parses and keeps every line it had;
  - every report file in Report is byte for byte the mailbox file the service holds;
  - every job the service accepted has its register line (under its submission name or
    its job number) or its submission file still in Temp;
  - no lock file is held by anybody.
Every few kills each writer runs once to its end: it must succeed, and afterwards no
temporary file of any writer is left (a writer clears what a killed one left).

Usage: kill_writers.py CLI SANDBOX MAKE_SAMPLES WORKDIR [KILLS] [SECONDS]
"""
import fcntl
import json
import os
import random
import re
import signal
import subprocess
import sys
import time

cli, sandbox, make_samples, base = sys.argv[1:5]
kills_wanted = int(sys.argv[5]) if len(sys.argv) > 5 else 300
time_budget = float(sys.argv[6]) if len(sys.argv) > 6 else 45.0
seed = int(os.environ.get("ORUFAX_KILL_SEED", str(int(time.time()))))
rng = random.Random(seed)

state = os.path.join(base, "state")
endpoints = os.path.join(base, "endpoints")
store = os.path.join(base, "registry.reg")
run = os.path.join(base, "run")
report = os.path.join(run, "Report")
temp = os.path.join(run, "Temp")
register = os.path.join(report, "RPT_DEMO.ini")
directory = os.path.join(report, "DestInfo.ini")
samples = os.path.join(base, "samples")
env = dict(os.environ, ORUFAX_REGISTRY=store)
failures = []


def fail(what):
    failures.append(what)
    print("FAIL (seed %d): %s" % (seed, what), file=sys.stderr)


def read(path):
    try:
        with open(path, "rb") as f:
            return f.read()
    except FileNotFoundError:
        return None


# --- the writers -------------------------------------------------------------------------
folders = [os.path.join(base, "inbox-a"), os.path.join(base, "inbox-b")]
documents = [
    ("association", "1", os.path.join(samples, "association", "판매원표.txt")),
    ("association", "3", os.path.join(samples, "association", "정산서.txt")),
    ("association", "4", os.path.join(samples, "association", "출하실적카드.txt")),
    ("service", "1", os.path.join(samples, "service", "솔베인양식.txt")),
]


def known_jobs():
    return sorted(n[:-4] for n in os.listdir(report) if re.fullmatch(r"\d{8}\.txt", n)) if os.path.isdir(report) else []


def command(writer):
    """The argument list and standard input of one run of `writer`."""
    if writer == "send":
        form, typ, doc = rng.choice(documents)
        # The same few documents again and again: repeats on purpose.
        return [cli, "send", "--workdir", run, "--endpoints", endpoints, "--yes", "--allow-duplicate",
                "--form", form, "--type", typ, doc], b""
    if writer == "convert":
        form, typ, doc = rng.choice(documents)
        return [cli, "convert", "--workdir", run, "--form", form, "--type", typ, doc], b""
    if writer == "configure":
        return [cli, "configure", "--folder", rng.choice(folders)], b""
    if writer == "fetch":
        return [cli, "reports", "fetch", "--workdir", run, "--endpoints", endpoints], b""
    if writer == "merge":
        jobs = known_jobs()
        return [cli, "reports", "merge", "--workdir", run, rng.choice(jobs) if jobs else "00000000"], b""
    if writer == "live":
        # a submission the service accepted: its job number is on the submission host
        jobs = accepted()
        name = rng.choice(jobs)["file"] if jobs else "WP_000000000000.csv"
        return [cli, "reports", "live", "--workdir", run, "--endpoints", endpoints, name], b""
    raise ValueError(writer)


# send first: live needs a job the service accepted
WRITERS = ["send", "convert", "configure", "fetch", "merge", "live"]


def run_to_end(writer):
    args, stdin = command(writer)
    p = subprocess.run(args, input=stdin, env=env, capture_output=True, timeout=60)
    # merge of a job whose report is not here yet is a data error (1), not a fault
    ok = p.returncode == 0 or (writer == "merge" and p.returncode == 1)
    if not ok:
        fail("%s ran to its end with exit %d: %s" % (writer, p.returncode, p.stderr.decode(errors="replace")))
    return p


# --- what is checked after every kill ----------------------------------------------------
store_versions = set()
seen_register_keys = set()
seen_directory_lines = set()
TEMPORARY = re.compile(r"^\..+\.[A-Za-z0-9]{6}$|^\..+\.part-[A-Za-z0-9]{6}$")


def accepted():
    out = []
    log = read(os.path.join(state, "submissions.log")) or b""
    for line in log.decode().splitlines():
        if line.strip():
            out.append(json.loads(line))
    return out


def lines_of(data, what):
    if not data:
        return []
    if not data.endswith(b"\r\n"):
        fail("%s does not end with CR LF: %r" % (what, data[-40:]))
        return []
    lines = data[:-2].split(b"\r\n")
    for l in lines:
        if not l or b"\n" in l or b"\r" in l:
            fail("%s holds a broken line: %r" % (what, l))
    return lines


def mailbox_reports():
    """job number -> bytes of its report in the service's mailbox."""
    out = {}
    jobs_dir = os.path.join(state, "jobs")
    box = os.path.join(state, "mailbox", "demo")
    for name in os.listdir(jobs_dir) if os.path.isdir(jobs_dir) else []:
        if name.endswith(".json"):
            try:
                job = json.loads(read(os.path.join(jobs_dir, name)))
            except ValueError:
                continue
            data = read(os.path.join(box, job.get("mailbox", "")))
            if data is not None:
                out[job["job"]] = data
    return out


def lock_files():
    found = [store + ".lock"]
    for root, _, names in os.walk(run):
        found += [os.path.join(root, n) for n in names if n.endswith(".lock")]
    return [f for f in found if os.path.exists(f)]


def temporaries():
    found = []
    for folder in (base, run, report, temp):
        if os.path.isdir(folder):
            found += [os.path.join(folder, n) for n in os.listdir(folder) if TEMPORARY.match(n)]
    return found


def check(after):
    s = read(store)
    if s is not None and len(store_versions) == 2 and s not in store_versions:
        fail("after %s: the settings store is neither version: %r" % (after, s))

    reg = read(register)
    reg_lines = lines_of(reg, "the job register")
    keys = [l.split(b",")[0].decode(errors="replace") for l in reg_lines]
    for l in reg_lines:
        if len(l.split(b",")) < 7:
            fail("after %s: register line with too few fields: %r" % (after, l))
    if len(set(keys)) != len(keys):
        fail("after %s: register keys repeat: %s" % (after, keys))
    jobs = accepted()
    name_to_job = {j["file"]: j["job"] for j in jobs}
    have = set(keys)
    for k in seen_register_keys:
        if k not in have and name_to_job.get(k) not in have:
            fail("after %s: the register lost the line of %s" % (after, k))
    seen_register_keys.clear()
    seen_register_keys.update(have)

    in_temp = set(os.listdir(temp)) if os.path.isdir(temp) else set()
    for j in jobs:
        if j["file"] not in have and j["job"] not in have and j["file"] not in in_temp:
            fail("after %s: job %s (%s) was accepted by the service, yet neither its register line nor its "
                 "file in Temp is there" % (after, j["job"], j["file"]))

    dir_lines = lines_of(read(directory), "the destination directory")
    for l in dir_lines:
        if l.count(b"|") != 1:
            fail("after %s: destination line %r" % (after, l))
    lost = seen_directory_lines - set(dir_lines)
    if lost:
        fail("after %s: the destination directory lost %r" % (after, sorted(lost)))
    seen_directory_lines.update(dir_lines)

    box = mailbox_reports()
    for job in known_jobs():
        mine = read(os.path.join(report, job + ".txt"))
        if job in box and mine != box[job]:
            fail("after %s: report %s.txt is not the service's report (%d bytes, %d expected)"
                 % (after, job, len(mine or b""), len(box[job])))

    for lock in lock_files():
        with open(lock, "rb") as f:
            try:
                fcntl.flock(f, fcntl.LOCK_EX | fcntl.LOCK_NB)
                fcntl.flock(f, fcntl.LOCK_UN)
            except BlockingIOError:
                fail("after %s: %s is still locked" % (after, lock))


# --- the run -----------------------------------------------------------------------------
def main():
    os.makedirs(base, exist_ok=True)
    for f in folders:
        os.makedirs(f, exist_ok=True)
    sb = subprocess.Popen([sandbox, "--state", state, "--endpoints-file", endpoints],
                          stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    try:
        if sb.stdout.readline().strip() != b"ready":
            print("the sandbox did not start", file=sys.stderr)
            return 1
        subprocess.run([make_samples, samples], check=True, stdout=subprocess.DEVNULL)
        subprocess.run([cli, "configure", "--id", "demo", "--form", "association", "--keep-sent",
                        "--folder", folders[0]], input=b"demo1234\n", env=env, check=True,
                       stdout=subprocess.DEVNULL)
        store_versions.add(read(store))
        subprocess.run([cli, "configure", "--folder", folders[1]], env=env, check=True, stdout=subprocess.DEVNULL)
        store_versions.add(read(store))
        if len(store_versions) != 2:
            print("configure --folder did not change the store", file=sys.stderr)
            return 1

        # How long each writer takes to its end: kills fall within that time.
        took = {}
        for w in WRITERS:
            t = time.monotonic()
            run_to_end(w)
            took[w] = time.monotonic() - t
            check("a first " + w)

        kills = rounds = 0
        start = time.monotonic()
        while kills < kills_wanted and time.monotonic() - start < time_budget:
            w = rng.choice(WRITERS)
            args, stdin = command(w)
            p = subprocess.Popen(args, stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                                 stderr=subprocess.DEVNULL, env=env)
            p.stdin.close()
            time.sleep(rng.uniform(0, took[w] * 1.1))
            if p.poll() is None:
                p.send_signal(signal.SIGKILL)
                kills += 1
            p.wait()
            check("%s killed" % w)
            rounds += 1
            if rounds % 12 == 0:
                for w in WRITERS:
                    run_to_end(w)
                    check(w + " to its end")
                left = temporaries()
                if left:
                    fail("every writer ran to its end, yet temporary files are left: %s" % left)
                    for f in left:
                        os.unlink(f)
            if len(failures) > 20:
                break
        for w in WRITERS:
            run_to_end(w)
            check(w + " to its end")
        left = temporaries()
        if left:
            fail("every writer ran to its end, yet temporary files are left: %s" % left)
        print("seed %d: %d kills in %d runs, %.1f s; %d jobs accepted, %d register lines"
              % (seed, kills, rounds, time.monotonic() - start, len(accepted()), len(seen_register_keys)))
        if kills < 100:
            fail("only %d kills" % kills)
    finally:
        sb.send_signal(signal.SIGTERM)
        try:
            sb.wait(10)
        except subprocess.TimeoutExpired:
            sb.kill()
    return 1 if failures else 0


sys.exit(main())
