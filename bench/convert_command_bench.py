#!/usr/bin/python3
"""Whole `orufax-cli convert` commands against a streaming copy of the same file, as a user
would time them: each round runs `dd bs=1M` of the document and then every given
orufax-cli on it, in an order that alternates from round to round, each into a fresh
working folder (the last run's files removed and the disk synced before the clock starts).
Prints the median wall time of each, its ratio to the median of the copy of the same run,
and the peak memory (VmHWM: the maximum resident set size by /usr/bin/time -v) of one more
run of each binary.

The documents are the benchmark's (convert_bench --write-documents): 50 MB of sales slips
(association form, type 1) and 20 MB of text (text form, tab 0).

  bench/convert_command_bench.py [--rounds N] [--bench PATH] [--docs DIR] NAME=CLI...
  e.g. bench/convert_command_bench.py main=/tmp/orufax-cli-main branch=build/cli/orufax-cli
Goals: every conversion at most 3 x the copy; the text form's peak at most 2 x its
document + 30 MB.
"""
import argparse
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def fresh(work):
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(os.path.join(work, "Temp"))
    os.makedirs(os.path.join(work, "Report"))
    open(os.path.join(work, "Report", "DestInfo.ini"), "wb").close()
    subprocess.run(["sync"])


def timed(cmd):
    started = time.perf_counter()
    p = subprocess.run(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    took = time.perf_counter() - started
    if p.returncode != 0:
        sys.exit("%s failed (%d): %s" % (" ".join(cmd), p.returncode, p.stderr.decode(errors="replace")))
    return took


def peak_kb(cmd):
    p = subprocess.run(["/usr/bin/time", "-v"] + cmd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    m = re.search(rb"Maximum resident set size \(kbytes\): (\d+)", p.stderr)
    return int(m.group(1)) if m else -1


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--rounds", type=int, default=7)
    ap.add_argument("--bench", default=os.path.join(ROOT, "build", "bench", "convert_bench"))
    ap.add_argument("--docs", help="a folder that holds slips.txt and text.txt already")
    ap.add_argument("clis", nargs="+", metavar="NAME=CLI")
    a = ap.parse_args()
    clis = [c.split("=", 1) for c in a.clis]
    top = tempfile.mkdtemp(prefix="orufax-convert-command-")
    docs = a.docs
    if not docs:
        docs = os.path.join(top, "docs")
        subprocess.run([a.bench, "--write-documents", docs], check=True)
    work = os.path.join(top, "work")
    copy = os.path.join(top, "copy.txt")
    forms = [("association 50 MB", os.path.join(docs, "slips.txt"), ["--form", "association", "--type", "1"]),
             ("text 20 MB", os.path.join(docs, "text.txt"), ["--form", "text", "--tab", "0"])]
    try:
        for label, doc, args in forms:
            size = os.path.getsize(doc)
            subprocess.run(["cat", doc], stdout=subprocess.DEVNULL)  # warm cache for all alike
            runs = {"dd bs=1M": []}
            runs.update({name: [] for name, _ in clis})
            commands = [("dd bs=1M", ["dd", "if=" + doc, "of=" + copy, "bs=1M", "status=none"])]
            commands += [(name, [cli, "convert", "--workdir", work] + args + [doc]) for name, cli in clis]
            for r in range(a.rounds):
                order = commands if r % 2 == 0 else commands[::-1]
                for name, cmd in order:
                    fresh(work)
                    if os.path.exists(copy):
                        os.remove(copy)
                        subprocess.run(["sync"])
                    runs[name].append(timed(cmd))
            base = statistics.median(runs["dd bs=1M"])
            print("%s (%d bytes), medians of %d rounds:" % (label, size, a.rounds))
            for name, cmd in commands:
                med = statistics.median(runs[name])
                line = "  %-12s %8.1f ms  %5.2fx the copy   (min %.1f, max %.1f)" % (
                    name, med * 1e3, med / base, min(runs[name]) * 1e3, max(runs[name]) * 1e3)
                if name != "dd bs=1M":
                    fresh(work)
                    kb = peak_kb(cmd)
                    mb = kb / 1024
                    line += "   peak %.1f MB = %.2f N" % (mb, mb / (size / 2**20))
                    if label.startswith("text"):
                        line += " (limit %.1f MB)" % (2 * size / 2**20 + 30)
                print(line, flush=True)
    finally:
        shutil.rmtree(top, ignore_errors=True)


if __name__ == "__main__":
    main()
