#!/usr/bin/env python3
"""Measures the CPU profile's sampler with the known-shares program.

    bench/cpu_sampler.py <cpu_shares program> [--baseline <program>] [parts...]

Parts (all when none is named): held, shares, freeze, overhead, memory.
With --baseline, the same program built on an older revision's libraries
runs the held, shares and freeze parts too, in turns with the current one
round by round, and the tables show both; bench/run_suite.py calls
measure() and makes goals of what it returns.

- held: the share of the CPU time the process used that the profile holds,
  at 1, 4 and 16 busy threads, runs of 3 s: threads started during the
  profile (--profiler-cpu, the whole run, against getrusage) and before it
  (a 3 s /debug/pprof/profile of a running program: the samples that hold
  one of the program's known functions against the scheduler's count of
  the program's own threads, /proc/PID/task/*/schedstat, at their rate over
  the request for the profile's duration). A profile that is empty or
  cannot be read holds 0%.
- shares: every function's share in the profile against what it really
  spent (its thread's CPU time split by units of work) and against
  the nominal shares, in points, for 4x1 and 6:3:1 on 1 and 16 threads, at
  the default 100 Hz, through the file and the endpoint, and (for the
  current program) under perf record at 100 Hz, the peer.
- freeze: runs of four threads looping dlopen/dlclose and getaddrinfo
  beside a 4,000 Hz whole-run profile, each under a watchdog (60 s; the
  baseline, which can freeze, fewer runs under 15 s).
- overhead: the CPU time of a fixed amount of work on 16 threads, with and
  without a 100 Hz profile, in alternated runs; the median ratio.
- memory: the resident memory of 16 busy threads with and without a
  profile running.

go tool pprof is not needed: the profiles are read here.
"""

import gzip
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
import urllib.request
import zlib
from dataclasses import dataclass, field

from harness import free_port, rss_kib, table

FREEZE_RUNS = int(os.environ.get("FREEZE_RUNS", "50"))
BASELINE_FREEZE_RUNS = int(os.environ.get("BASELINE_FREEZE_RUNS", "10"))
OVERHEAD_PAIRS = int(os.environ.get("OVERHEAD_PAIRS", "10"))
REPEATS = int(os.environ.get("SHARE_REPEATS", "3"))
WATCHDOG = {"": 60, "baseline": 15}  # seconds a freeze run may take, by program
NOMINAL = {"shareSix": 60, "shareThree": 30, "shareOne": 10,
           "onlyFirst": 25, "onlySecond": 25, "onlyThird": 25, "onlyFourth": 25}
HELD_TARGET = {1: 98, 4: 98, 16: 95}  # per cent of the CPU time, by busy threads
WORKLOADS = (("6:3:1, 1 thread", ["--mix", "631", "--threads", "1"], 2),
             ("6:3:1, 16 threads", ["--mix", "631", "--threads", "16"], 2),
             ("4x1", ["--mix", "4x1"], 3))  # name, arguments, points a function may stray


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


@dataclass
class Profile:
    samples: list = field(default_factory=list)  # (cpu nanoseconds, [names per location, innermost first])
    duration: int = 0                             # nanoseconds
    readable: bool = True                         # False: empty or malformed, read as holding nothing


def parse_profile(raw):
    """The Profile in raw (profile.proto, gzipped or not); raises on a malformed one."""
    data = gzip.decompress(raw) if raw[:2] == b"\x1f\x8b" else raw
    strings, samples, locations, functions = [], [], {}, {}
    duration = 0
    for number, wire, value in fields(data):
        if number == 10:
            duration = value
        elif number == 6:
            strings.append(value.decode())
        elif number == 2:
            ids, values = [], []
            for n, w, v in fields(value):
                if n == 1:
                    ids += packed(w, v)
                elif n == 2:
                    values += packed(w, v)
            samples.append((ids, values))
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
    out = [(values[1], [[strings[functions[f]] for f in locations.get(i, [])] for i in ids])
           for ids, values in samples]
    return Profile(out, duration)


def read_profile(raw):
    """The Profile in raw; an empty or unreadable one as an unreadable Profile without samples."""
    if not raw:
        return Profile(readable=False)
    try:
        return parse_profile(raw)
    except (ValueError, IndexError, KeyError, EOFError, OSError, UnicodeDecodeError, zlib.error):
        return Profile(readable=False)


def known_function(frames):
    """The innermost known function of a sample's frames, or None."""
    for location in frames:
        names = [n.split("(")[0] for n in location if n.split("(")[0] in NOMINAL]
        if names:
            return names[0]
    return None


def profiled_time(profile):
    """CPU time by known function (the innermost one of a sample), and in all."""
    by, total = {}, 0
    for nanos, frames in profile.samples:
        total += nanos
        name = known_function(frames)
        if name:
            by[name] = by.get(name, 0) + nanos
    return by, total


# ------------------------------------------------------------ runs

@dataclass
class Run:
    profile: Profile
    spent: dict    # nanoseconds by function, as the program counted them
    numbers: dict  # the program's other figures (process_cpu_ns, sampler_cpu_ns)
    used: float = 0  # for the endpoint, the program's threads' CPU time over the profile


def report_of(out):
    spent, numbers = {}, {}
    for line in out.splitlines():
        words = line.split()
        if words[:1] == ["function"] and len(words) == 3:
            spent[words[1]] = int(words[2])
        elif len(words) == 2 and words[1].isdigit():
            numbers[words[0]] = int(words[1])
    return spent, numbers


def task_cpu(pid, name="cpu_shares"):
    """The CPU time of the process's threads called name (the program's own)."""
    total = 0
    try:
        tasks = os.listdir(f"/proc/{pid}/task")
    except OSError:
        return 0
    for task in tasks:
        try:
            with open(f"/proc/{pid}/task/{task}/comm") as f:
                if f.read().strip() != name:
                    continue
            with open(f"/proc/{pid}/task/{task}/schedstat") as f:
                total += int(f.read().split()[0])
        except OSError:
            pass
    return total


def run_file(program, args, env=None, seconds="3s"):
    """A run with a whole-run profile; None when the program failed."""
    with tempfile.NamedTemporaryFile(suffix=".prof") as f:
        run = subprocess.run([program, "work", "--for", seconds, "--profiler-cpu", f.name] + args,
                             capture_output=True, text=True, env=env, timeout=120)
        if run.returncode != 0:
            return None
        spent, numbers = report_of(run.stdout)
        return Run(read_profile(open(f.name, "rb").read()), spent, numbers)


def run_endpoint(program, args, seconds=3):
    """A run whose threads are busy when a profile is asked of its endpoint; None when it failed."""
    port = free_port()
    child = subprocess.Popen([program, "work", "--for", f"{seconds + 3}s", "--profiler-http",
                              "--profiler-endpoint", f"127.0.0.1:{port}"] + args,
                             stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    try:
        if child.stdout.readline() != "started\n":
            return None
        time.sleep(0.5)
        before, start = task_cpu(child.pid), time.monotonic()
        try:
            url = f"http://127.0.0.1:{port}/debug/pprof/profile?seconds={seconds}"
            raw = urllib.request.urlopen(url, timeout=60).read()
        except OSError:
            raw = b""
        used, wall = task_cpu(child.pid) - before, time.monotonic() - start
        out = child.stdout.read()
        if child.wait(timeout=60) != 0:
            return None
    finally:
        if child.poll() is None:
            child.kill()
            child.wait()
    spent, numbers = report_of(out)
    profile = read_profile(raw)
    # The request takes longer than the profile (starting it, naming its
    # functions): the program's threads' CPU time is taken at their rate
    # over the request, for the profile's own duration (the asked one when
    # the profile says none).
    duration = profile.duration or seconds * 1e9
    return Run(profile, spent, numbers, used * (duration / 1e9) / wall)


def cell(values, digits=2, unit=""):
    """The median of a part's figures and their range, failures counted."""
    if not values:
        return "–"
    ok = [v for v in values if v is not None]
    failed = len(values) - len(ok)
    if not ok:
        return f"failed ×{failed}"
    text = f"{statistics.median(ok):.{digits}f}{unit}"
    if len(ok) > 1:
        text += f" ({min(ok):.{digits}f}–{max(ok):.{digits}f})"
    return text + (f", failed ×{failed}" if failed else "")


def worst_median(values):
    """The median of the figures, or None when a run failed (a goal then is missed)."""
    if not values or any(v is None for v in values):
        return None
    return statistics.median(values)


@dataclass
class Goal:
    what: str
    target: str
    figures: dict  # who: (figure text, met)


@dataclass
class Part:
    text: str
    goals: list = field(default_factory=list)


def columns(programs):
    return ["current" if not who else who for who in programs]


def held(programs):
    values = {(who, threads, started): [] for who in programs for threads in HELD_TARGET
              for started in ("during", "before")}
    less_sampler = {threads: [] for threads in HELD_TARGET}
    for _ in range(REPEATS):
        for threads in HELD_TARGET:
            for who, program in programs.items():
                run = run_file(program, ["--threads", str(threads)])
                if run is None or "process_cpu_ns" not in run.numbers:
                    values[(who, threads, "during")].append(None)
                else:
                    _, total = profiled_time(run.profile)
                    cpu, sampler = run.numbers["process_cpu_ns"], run.numbers.get("sampler_cpu_ns", 0)
                    values[(who, threads, "during")].append(100 * total / cpu)
                    if not who:
                        less_sampler[threads].append(100 * total / (cpu - sampler))
                run = run_endpoint(program, ["--threads", str(threads)])
                if run is None or run.used <= 0:
                    values[(who, threads, "before")].append(None)
                else:
                    known = sum(n for n, frames in run.profile.samples if known_function(frames))
                    values[(who, threads, "before")].append(100 * known / run.used)
    rows = []
    for threads in HELD_TARGET:
        for started in ("during", "before"):
            rows.append([threads, started] + [cell(values[(who, threads, started)], unit="%") for who in programs]
                        + [cell(less_sampler[threads], unit="%") if started == "during" else "–"])
    text = (f"## Share of the process's CPU time the profile holds (100 Hz, 3 s, {REPEATS} run(s) each)\n\n"
            "\"during\": the threads start after the whole-run profile (`--profiler-cpu`), held against the "
            "process's CPU time (getrusage); \"before\": a 3 s `/debug/pprof/profile` of the running threads, its "
            "samples in the program's functions against those threads' own CPU time (schedstat). Median "
            "(lowest–highest).\n\n")
    text += table(["threads", "started"] + columns(programs) + ["current, less the sampler's thread"], rows)
    goals = []
    for threads, target in HELD_TARGET.items():
        figures = {}
        for who in programs:
            during = worst_median(values[(who, threads, "during")])
            before = worst_median(values[(who, threads, "before")])
            shown = " ".join(f"{label} {'failed' if v is None else f'{v:.1f}%'}"
                             for label, v in (("during", during), ("before", before)))
            figures[who] = (shown, during is not None and before is not None and min(during, before) >= target)
        goals.append(Goal(f"CPU profile holds the CPU time used, {threads} busy thread(s), started during and "
                          "before the profile", f"≥ {target}% each", figures))
    return Part(text, goals)


def share_errors(run):
    """(worst error to the time spent, worst to the nominal shares), in points; None when the
    run failed or the profile holds none of the functions."""
    if run is None or not run.spent:
        return None
    by, _ = profiled_time(run.profile)
    known, spent_all = sum(by.values()), sum(run.spent.values())
    if known == 0 or spent_all == 0:
        return None
    to_spent = max(abs(100 * by.get(f, 0) / known - 100 * s / spent_all) for f, s in run.spent.items())
    to_nominal = max(abs(100 * by.get(f, 0) / known - NOMINAL[f]) for f in run.spent)
    return to_spent, to_nominal


def run_perf(program, args, seconds="3s"):
    """A run under perf record (the kernel's software clock at 100 Hz), without a profile of the program's
    own, its functions' shares of perf's samples as a Profile; None when perf or the program failed."""
    with tempfile.TemporaryDirectory() as work:
        data = os.path.join(work, "perf.data")
        run = subprocess.run(["perf", "record", "-q", "-e", "cpu-clock", "-F", "100", "-o", data, "--", program,
                              "work", "--for", seconds] + args, capture_output=True, text=True, timeout=120)
        if run.returncode != 0:
            return None
        report = subprocess.run(["perf", "report", "-i", data, "--stdio", "--no-children", "--sort", "symbol", "-q"],
                                capture_output=True, text=True, timeout=120)
    if report.returncode != 0:
        return None
    samples = []  # one per function, weighed by its share in millionths
    for line in report.stdout.splitlines():
        found = re.match(r"\s*([0-9.]+)%\s+\[\.\]\s+(\S+)", line)
        if found and found.group(2) in NOMINAL:
            samples.append((int(float(found.group(1)) * 1e4), [[found.group(2)]]))
    spent, numbers = report_of(run.stdout)
    return Run(Profile(samples), spent, numbers)


def shares(programs):
    vias = {who: ("file", "endpoint") + (("perf record",) if not who and shutil.which("perf") else ())
            for who in programs}
    errors = {(who, name, via): [] for who in programs for name, _, _ in WORKLOADS for via in vias[who]}
    for _ in range(REPEATS):
        for name, args, _ in WORKLOADS:
            for who, program in programs.items():
                errors[(who, name, "file")].append(share_errors(run_file(program, args)))
                errors[(who, name, "endpoint")].append(share_errors(run_endpoint(program, args)))
                if "perf record" in vias[who]:
                    errors[(who, name, "perf record")].append(share_errors(run_perf(program, args)))
    rows = []
    for name, _, _ in WORKLOADS:
        for via in vias[""]:
            row = [name, via]
            for who in programs:
                runs = errors.get((who, name, via))
                row += ["–", "–"] if runs is None else [cell([None if e is None else e[0] for e in runs]),
                                                        cell([None if e is None else e[1] for e in runs])]
            rows.append(row)
    header = ["workload", "via"] + [f"{c}: {what}" for c in columns(programs)
                                    for what in ("to the time spent", "to the nominal shares")]
    text = (f"## Per-function error, points (100 Hz; file runs 3 s, endpoint profiles 3 s; {REPEATS} run(s) each)\n\n"
            "The worst function's error in each run: its share of the profile's samples in the known functions "
            "against its share of the time the functions spent (each thread's CPU time split by units of work) "
            "and against the nominal shares. Median (lowest–highest); \"failed\" is a run that ended badly or a "
            "profile that holds none of the functions. \"perf record\" is the peer: the current program without a "
            "profile of its own under `perf record -e cpu-clock -F 100`, its functions' shares from `perf report`. "
            "Sampling alone strays: one busy thread at 100 Hz for 3 s gives some 300 samples, and a 60% share of "
            "300 samples has a standard deviation of 2.8 points.\n\n")
    text += table(header, rows)
    goals = []
    for name, _, bound in WORKLOADS:
        figures = {}
        for who in programs:
            worst = {via: worst_median([None if e is None else e[0] for e in errors[(who, name, via)]])
                     for via in ("file", "endpoint")}
            shown = ", ".join(f"{via} {'failed' if v is None else f'{v:.2f}'}" for via, v in worst.items())
            figures[who] = (shown, all(v is not None and v <= bound for v in worst.values()))
        goals.append(Goal(f"CPU profile's per-function error to the time spent, {name} (median worst function)",
                          f"≤ {bound} points", figures))
    return Part(text, goals)


def freeze(programs):
    env = dict(os.environ, CPUPROFILE_FREQUENCY="4000")
    runs = {who: FREEZE_RUNS if not who else BASELINE_FREEZE_RUNS for who in programs}
    counts = {who: {"froze": 0, "failed": 0, "shown": 0} for who in programs}
    for i in range(max(runs.values())):
        for who, program in programs.items():
            if i >= runs[who]:
                continue
            with tempfile.NamedTemporaryFile(suffix=".prof") as f:
                try:
                    run = subprocess.run([program, "work", "--for", "2s", "--threads", "1", "--loaders", "4",
                                          "--profiler-cpu", f.name], capture_output=True, env=env,
                                         timeout=WATCHDOG.get(who, 15))
                except subprocess.TimeoutExpired:
                    counts[who]["froze"] += 1
                    continue
                if run.returncode != 0:
                    counts[who]["failed"] += 1
                    continue
                profile = read_profile(open(f.name, "rb").read())
                if any("loadAndResolve" in n for _, frames in profile.samples for loc in frames for n in loc):
                    counts[who]["shown"] += 1
    rows = [[c, runs[who], f"{WATCHDOG.get(who, 15)} s", counts[who]["froze"], counts[who]["failed"],
             counts[who]["shown"]] for c, who in zip(columns(programs), programs)]
    text = ("## Beside dlopen/dlclose and getaddrinfo at 4,000 Hz\n\n"
            "Runs of 2 s, the programs in turns; a run that outlasts its watchdog froze and is killed.\n\n")
    text += table(["program", "runs", "watchdog", "froze", "failed", "profiles that show loadAndResolve"], rows)
    figures = {who: (f"{counts[who]['froze']} of {runs[who]} froze, {counts[who]['shown']} show the loaders",
                     counts[who]["froze"] == counts[who]["failed"] == 0 and counts[who]["shown"] == runs[who])
               for who in programs}
    return Part(text, [Goal("CPU profile beside dlopen/dlclose and getaddrinfo at 4,000 Hz",
                            "no freeze, every profile shows the loaders", figures)])


def cpu_of(program, args, env=None):
    """The CPU seconds of one `work` run of program to its end; a run that
    fails ends the measurement, as its time would read as a short run."""
    proc = subprocess.Popen([program, "work"] + args, stdout=subprocess.DEVNULL, env=env)
    _, status, usage = os.wait4(proc.pid, 0)
    proc.returncode = os.waitstatus_to_exitcode(status)
    if proc.returncode != 0:
        sys.exit(f"cpu_sampler.py: {program} work {' '.join(args)} ended with status {proc.returncode}")
    return usage.ru_utime + usage.ru_stime


def overhead(programs):
    program = programs[""]
    rounds = ["--threads", "16", "--rounds", "300"]
    ratios, plain_all, profiled_all = [], [], []
    for _ in range(OVERHEAD_PAIRS):
        plain = cpu_of(program, rounds)
        with tempfile.NamedTemporaryFile(suffix=".prof") as f:
            profiled = cpu_of(program, rounds + ["--profiler-cpu", f.name])
        ratios.append(100 * (profiled / plain - 1))
        plain_all.append(plain)
        profiled_all.append(profiled)
    more = statistics.median(ratios)
    text = (f"## Overhead at 100 Hz, 16 threads, fixed work ({OVERHEAD_PAIRS} alternated pairs, current only)\n\n"
            f"CPU time without a profile: median {statistics.median(plain_all):.2f} s; with: "
            f"{statistics.median(profiled_all):.2f} s. More CPU time with the profile: median "
            f"{more:+.2f}% (from {min(ratios):+.2f}% to {max(ratios):+.2f}%).\n")
    return Part(text, [Goal("CPU profile's overhead at 100 Hz on 16 busy threads", "≤ 1%",
                            {"": (f"{more:+.2f}%", more <= 1)})])


def memory(programs):
    text = "## Resident memory, 16 busy threads, 2 s into the run (current only)\n\n"
    for label, extra in (("no profile", []), ("profiling", ["--profiler-cpu", "/dev/null"])):
        values = []
        for _ in range(REPEATS):
            child = subprocess.Popen([programs[""], "work", "--threads", "16", "--for", "3s"] + extra,
                                     stdout=subprocess.PIPE)
            child.stdout.readline()
            time.sleep(2)
            values.append(rss_kib(child.pid))
            child.wait()
        text += f"- {label}: {', '.join(f'{v:,} KiB' for v in values)}\n"
    return Part(text)


PARTS = {"held": held, "shares": shares, "freeze": freeze, "overhead": overhead, "memory": memory}


def measure(programs, parts=tuple(PARTS)):
    """Runs the parts on programs ({"": current, "baseline": older}, the
    second optional); returns their Markdown and their Goals."""
    text, goals = [], []
    for name in parts:
        part = PARTS[name](programs)
        text.append(part.text)
        goals += part.goals
    return "\n".join(text), goals


def main():
    args = sys.argv[1:]
    programs = {"": args.pop(0) if args and not args[0].startswith("-") and args[0] not in PARTS
                else "build/tests/cpu_shares"}
    if args[:1] == ["--baseline"]:
        programs["baseline"] = args[1]
        args = args[2:]
    unknown = [a for a in args if a not in PARTS]
    if unknown:
        sys.exit(f"cpu_sampler.py: unknown parts {unknown}; the parts are {', '.join(PARTS)}")
    text, goals = measure(programs, args or PARTS)
    print(text)
    for goal in goals:
        print(f"- goal {goal.what} ({goal.target}): " +
              "; ".join(f"{who or 'current'} {shown} ({'met' if met else 'missed'})"
                        for who, (shown, met) in goal.figures.items()))


if __name__ == "__main__":
    main()
