#!/usr/bin/env python3
"""Measures the CPU profile's sampler with the known-shares program.

    bench/cpu_sampler.py <cpu_shares program> [parts...]

Parts (all when none is named): held, shares, freeze, overhead, memory.

- held: the share of the CPU time the process used that the profile holds,
  at 1, 4 and 16 busy threads, runs of 3 s: threads started during the
  profile (--profiler-cpu, the whole run, against getrusage) and before it
  (a 3 s /debug/pprof/profile of a running program: the samples of the
  program's own threads against the scheduler's count of those threads,
  /proc/PID/task/*/schedstat, at their rate over the request for the
  profile's duration).
- shares: every function's share in the profile against what it really
  spent (its thread's CPU time split by units of work) and against
  the nominal shares, in points, for 4x1 and 6:3:1 on 1 and 16 threads, at
  the default 100 Hz, through the file and the endpoint.
- freeze: runs of four threads looping dlopen/dlclose and getaddrinfo
  beside a 4,000 Hz whole-run profile, each under a 60 s watchdog.
- overhead: the CPU time of a fixed amount of work on 16 threads, with and
  without a 100 Hz profile, in alternated runs; the median ratio.
- memory: the resident memory of 16 busy threads with and without a
  profile running.

go tool pprof is not needed: the profiles are read here.
"""

import gzip
import os
import re
import socket
import statistics
import subprocess
import sys
import tempfile
import time
import urllib.request

PROGRAM = sys.argv[1] if len(sys.argv) > 1 else "build/tests/cpu_shares"
PARTS = sys.argv[2:] or ["held", "shares", "freeze", "overhead", "memory"]
FREEZE_RUNS = int(os.environ.get("FREEZE_RUNS", "50"))
OVERHEAD_PAIRS = int(os.environ.get("OVERHEAD_PAIRS", "10"))
REPEATS = int(os.environ.get("SHARE_REPEATS", "3"))
NOMINAL = {"shareSix": 60, "shareThree": 30, "shareOne": 10,
           "onlyFirst": 25, "onlySecond": 25, "onlyThird": 25, "onlyFourth": 25}


# ------------------------------------------------------------ profile.proto

def varint(data, at):
    value = shift = 0
    while True:
        byte = data[at]
        at += 1
        value |= (byte & 0x7F) << shift
        shift += 7
        if byte < 0x80:
            return value, at


def fields(data):
    at = 0
    while at < len(data):
        key, at = varint(data, at)
        number, wire = key >> 3, key & 7
        if wire == 0:
            value, at = varint(data, at)
        elif wire == 2:
            size, at = varint(data, at)
            value, at = data[at:at + size], at + size
        else:
            raise ValueError("unexpected wire type")
        yield number, wire, value


def packed(wire, value):
    if wire == 0:
        return [value]
    out, at = [], 0
    while at < len(value):
        v, at = varint(value, at)
        out.append(v)
    return out


last_duration = 0  # of the last profile read, in nanoseconds
last_threads = {}  # its CPU time by thread name


def read_profile(raw):
    """Samples as (cpu nanoseconds, [function names per location, innermost first])."""
    data = gzip.decompress(raw) if raw[:2] == b"\x1f\x8b" else raw
    strings, samples, locations, functions = [], [], {}, {}
    global last_duration
    for number, wire, value in fields(data):
        if number == 10:
            last_duration = value
        elif number == 6:
            strings.append(value.decode())
        elif number == 2:
            ids, values, labels = [], [], {}
            for n, w, v in fields(value):
                if n == 1:
                    ids += packed(w, v)
                elif n == 2:
                    values += packed(w, v)
                elif n == 3:
                    label = {ln: lv for ln, lw, lv in fields(v)}
                    labels[label.get(1, 0)] = label.get(2, 0)
            samples.append((ids, values, labels))
        elif number == 4:
            lid, fids = 0, []
            for n, w, v in fields(value):
                if n == 1:
                    lid = v
                elif n == 4:
                    fids += [lv for ln, lw, lv in fields(v) if ln == 1]
            locations[lid] = fids
        elif number == 5:
            fid = name = 0
            for n, w, v in fields(value):
                if n == 1:
                    fid = v
                elif n == 2:
                    name = v
            functions[fid] = name
    out = []
    global last_threads
    last_threads = {}
    for ids, values, labels in samples:
        frames = [[strings[functions[f]] for f in locations.get(i, [])] for i in ids]
        out.append((values[1], frames))
        thread = strings[labels.get(strings.index("thread"), 0)] if "thread" in strings else ""
        last_threads[thread] = last_threads.get(thread, 0) + values[1]
    return out


def profiled_time(samples):
    """CPU time by known function (the innermost one of a sample), and in all."""
    by, total = {}, 0
    for nanos, frames in samples:
        total += nanos
        for location in frames:
            names = [n.split("(")[0] for n in location if n.split("(")[0] in NOMINAL]
            if names:
                by[names[0]] = by.get(names[0], 0) + nanos
                break
    return by, total


# ------------------------------------------------------------ runs

def report_of(out):
    spent, numbers = {}, {}
    for line in out.splitlines():
        words = line.split()
        if words[:1] == ["function"]:
            spent[words[1]] = int(words[2])
        elif len(words) == 2 and words[1].isdigit():
            numbers[words[0]] = int(words[1])
    return spent, numbers


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def task_cpu(pid, name="cpu_shares"):
    """The CPU time of the process's threads called name (the program's own)."""
    total = 0
    for task in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{task}/comm") as f:
                if f.read().strip() != name:
                    continue
            with open(f"/proc/{pid}/task/{task}/schedstat") as f:
                total += int(f.read().split()[0])
        except OSError:
            pass
    return total


def run_file(args, env=None, seconds="3s"):
    with tempfile.NamedTemporaryFile(suffix=".prof") as f:
        run = subprocess.run([PROGRAM, "work", "--for", seconds, "--profiler-cpu", f.name] + args,
                             capture_output=True, text=True, env=env, timeout=120)
        assert run.returncode == 0, run.stderr
        spent, numbers = report_of(run.stdout)
        return read_profile(open(f.name, "rb").read()), spent, numbers


def run_endpoint(args, seconds=3):
    port = free_port()
    child = subprocess.Popen([PROGRAM, "work", "--for", f"{seconds + 3}s", "--profiler-http",
                              "--profiler-endpoint", f"127.0.0.1:{port}"] + args,
                             stdout=subprocess.PIPE, text=True)
    assert child.stdout.readline() == "started\n"
    time.sleep(0.5)
    before, start = task_cpu(child.pid), time.monotonic()
    raw = urllib.request.urlopen(f"http://127.0.0.1:{port}/debug/pprof/profile?seconds={seconds}").read()
    used, wall = task_cpu(child.pid) - before, time.monotonic() - start
    out = child.stdout.read()
    assert child.wait() == 0
    spent, _ = report_of(out)
    samples = read_profile(raw)
    # The request takes longer than the profile (starting it, naming its
    # functions): the program's threads' CPU time is taken at their rate
    # over the request, for the profile's own duration, against the
    # profile's samples of those threads (not of the server's).
    return samples, spent, used * (last_duration / 1e9) / wall


def held():
    print("## Share of the process's CPU time the profile holds (100 Hz, 3 s)\n")
    print("| threads | started | held | held less the sampler's thread |")
    print("|---|---|---|---|")
    for threads in (1, 4, 16):
        for _ in range(REPEATS):
            samples, _, numbers = run_file(["--threads", str(threads)])
            _, total = profiled_time(samples)
            cpu, sampler = numbers["process_cpu_ns"], numbers["sampler_cpu_ns"]
            print(f"| {threads} | during | {100 * total / cpu:.2f}% | {100 * total / (cpu - sampler):.2f}% |")
        for _ in range(REPEATS):
            samples, _, used = run_endpoint(["--threads", str(threads)])
            total = last_threads.get("cpu_shares", 0)
            print(f"| {threads} | before | {100 * total / used:.2f}% of the program's threads | – |")
    print()


def shares():
    print("## Per-function error, points (100 Hz; file runs 3 s, endpoint profiles 3 s)\n")
    print("| workload | via | worst error to the time spent | worst error to the nominal shares |")
    print("|---|---|---|---|")
    for name, args in (("6:3:1, 1 thread", ["--mix", "631", "--threads", "1"]),
                       ("6:3:1, 16 threads", ["--mix", "631", "--threads", "16"]),
                       ("4x1", ["--mix", "4x1"])):
        for via in ("file", "endpoint"):
            for _ in range(REPEATS):
                if via == "file":
                    samples, spent, _ = run_file(args)
                else:
                    samples, spent, _ = run_endpoint(args)
                by, _ = profiled_time(samples)
                known = sum(by.values())
                spent_all = sum(spent.values())
                to_spent = max(abs(100 * by.get(f, 0) / known - 100 * s / spent_all) for f, s in spent.items())
                to_nominal = max(abs(100 * by.get(f, 0) / known - NOMINAL[f]) for f in spent)
                print(f"| {name} | {via} | {to_spent:.2f} | {to_nominal:.2f} |")
    print()


def freeze():
    env = dict(os.environ, CPUPROFILE_FREQUENCY="4000")
    frozen = failed = shown = 0
    for _ in range(FREEZE_RUNS):
        with tempfile.NamedTemporaryFile(suffix=".prof") as f:
            try:
                run = subprocess.run([PROGRAM, "work", "--for", "2s", "--threads", "1", "--loaders", "4",
                                      "--profiler-cpu", f.name], capture_output=True, env=env, timeout=60)
            except subprocess.TimeoutExpired:
                frozen += 1
                continue
            if run.returncode != 0:
                failed += 1
                continue
            samples = read_profile(open(f.name, "rb").read())
            if any("loadAndResolve" in n for _, frames in samples for loc in frames for n in loc):
                shown += 1
    print(f"## Beside dlopen/dlclose and getaddrinfo at 4,000 Hz\n\n{FREEZE_RUNS} runs: {frozen} froze, "
          f"{failed} failed, {shown} profiles show loadAndResolve.\n")


def cpu_of(args, env=None):
    proc = subprocess.Popen([PROGRAM, "work"] + args, stdout=subprocess.DEVNULL, env=env)
    _, status, usage = os.wait4(proc.pid, 0)
    proc.returncode = status
    return usage.ru_utime + usage.ru_stime


def overhead():
    rounds = ["--threads", "16", "--rounds", "300"]
    ratios, plain_all, profiled_all = [], [], []
    for _ in range(OVERHEAD_PAIRS):
        plain = cpu_of(rounds)
        with tempfile.NamedTemporaryFile(suffix=".prof") as f:
            profiled = cpu_of(rounds + ["--profiler-cpu", f.name])
        ratios.append(100 * (profiled / plain - 1))
        plain_all.append(plain)
        profiled_all.append(profiled)
    print(f"## Overhead at 100 Hz, 16 threads, fixed work ({OVERHEAD_PAIRS} alternated pairs)\n\n"
          f"CPU time without a profile: median {statistics.median(plain_all):.2f} s; with: "
          f"{statistics.median(profiled_all):.2f} s. More CPU time with the profile: median "
          f"{statistics.median(ratios):+.2f}% (from {min(ratios):+.2f}% to {max(ratios):+.2f}%).\n")


def rss_kib(pid):
    with open(f"/proc/{pid}/status") as f:
        return int(re.search(r"VmRSS:\s+(\d+)", f.read()).group(1))


def memory():
    print("## Resident memory, 16 busy threads, 2 s into the run\n")
    for label, extra in (("no profile", []), ("profiling", ["--profiler-cpu", "/dev/null"])):
        values = []
        for _ in range(REPEATS):
            child = subprocess.Popen([PROGRAM, "work", "--threads", "16", "--for", "3s"] + extra,
                                     stdout=subprocess.PIPE)
            child.stdout.readline()
            time.sleep(2)
            values.append(rss_kib(child.pid))
            child.wait()
        print(f"- {label}: {', '.join(f'{v:,} KiB' for v in values)}")
    print()


for part in PARTS:
    globals()[part]()
    sys.stdout.flush()
