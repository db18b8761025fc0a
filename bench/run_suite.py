#!/usr/bin/env python3
"""Runs every benchmark of the suite and writes BENCHMARKS.md.

    bench/run_suite.py <build directory> <output file>

The build directory is a build with CLIFRAME_BENCH=ON (make bench makes
it). BENCH_QUICK=1 runs every part with fewer repetitions and shorter
runs, to try the suite out; its figures are not for the record.
BENCH_ONLY=<words,...> runs only the parts whose names hold one of the
words (start-up, perf, idle, parser, parse growth, logging, whole
processes, locks, profiling, overhead, heap, sampler, HTTP, attack, exit cost, served, naming), for
trying one part; such a file is not the record either.
BENCH_BASELINE=<git rev> builds that revision beside the build
(bench/baseline_build.py) and runs its programs in the same rounds as the
current ones, for the whole-process figures: start-up, perf stat, idle
memory, CPU profile overhead, the CPU sampler's truth and freezes, the CPU
profile's exit cost, the symbol requests and naming; the goals then show
its figures as "before".

Every comparison is made within this one run: the programs or functions
compared are run in turns (whole processes in alternating rounds, Google
Benchmark's repetitions randomly interleaved), and a ratio is taken between
figures of the same run, never between runs.
"""

import ctypes
import ctypes.util
import datetime
import gzip
import json
import math
import os
import platform
import re
import resource
import select
import signal
import socket
import statistics
import struct
import subprocess
import sys
import tempfile
import time
import urllib.request

import baseline_build
import cpu_sampler
from harness import free_port, rss_kib, table

QUICK = os.environ.get("BENCH_QUICK", "") not in ("", "0")

# Repetitions and lengths, full and quick.
START_LOOPS = 3 if QUICK else 11          # loops of STARTS_PER_LOOP starts of each program
STARTS_PER_LOOP = 200
PERF_ROUNDS = 2 if QUICK else 5           # perf stat rounds of STARTS_PER_LOOP runs each
IDLE_ROUNDS = 2 if QUICK else 5
IDLE_CPU_SECONDS = 3 if QUICK else 10
GB_REPETITIONS = 3 if QUICK else 5
GB_MIN_TIME = 0.05 if QUICK else 0.2
LOG_RECORDS = 60_000 if QUICK else 300_000
OVERHEAD_ROUNDS = 3 if QUICK else 10
OVERHEAD_SECONDS = 1.6 if QUICK else 2.5  # the unprofiled workload's length, calibrated
HEAP_ROUNDS = 3 if QUICK else 10
HEAP_THREADS = 8
HEAP_OPERATIONS = 2_000_000 if QUICK else 10_000_000  # per thread
HTTP_ROUNDS = 1 if QUICK else 3
HTTP_SECONDS = 1 if QUICK else 3
EPOLL_THREADS = 16  # as many as wrk's connections at most, as basic has a thread per connection


def die(message):
    print(f"run_suite: {message}", file=sys.stderr)
    sys.exit(1)


def loadavg():
    with open("/proc/loadavg") as f:
        return " ".join(f.read().split()[:3])


def median(values):
    return statistics.median(values)


def spread(values):
    """The spread of repeated figures: (max - min) / median, in per cent."""
    m = median(values)
    return 100.0 * (max(values) - min(values)) / m if m else 0.0


def fmt_num(x, digits=3):
    if x is None:
        return "–"
    if x == 0:
        return "0"
    magnitude = math.floor(math.log10(abs(x)))
    decimals = max(0, digits - 1 - magnitude)
    return f"{x:,.{decimals}f}"


def fmt_time(ns):
    """A duration in nanoseconds, in the unit that reads best."""
    for unit, scale in (("s", 1e9), ("ms", 1e6), ("µs", 1e3)):
        if ns >= scale:
            return f"{fmt_num(ns / scale)} {unit}"
    return f"{fmt_num(ns)} ns"


def fig(values, formatter=fmt_num):
    """Median and spread of repeated figures, as a table cell."""
    return f"{formatter(median(values))} ±{spread(values) / 2:.1f}%"


class Report:
    """The sections of BENCHMARKS.md and the goals met or missed."""

    def __init__(self, baseline=None):
        self.baseline = baseline  # a baseline_build.Baseline, or None
        self.sections = []
        self.goals = []
        self.loads = []

    def section(self, title, text):
        self.sections.append(f"## {title}\n\n{text.rstrip()}\n")

    def goal(self, what, figure, target, met, before=None):
        """A goal, met or missed by figure; before is the baseline's figure."""
        self.goals.append((what, figure, before or "–", target, "met" if met else "**missed**"))

    def load(self, label):
        self.loads.append((label, loadavg()))


# ---------------------------------------------------------------- whole processes

def startups(build, report):
    basic = f"{build}/examples/signals/basic"
    peers = f"{build}/bench"
    programs = [
        ("floor", [f"{peers}/fwrite_version"]),
        ("basic version", [basic, "version"]),
        ("cli11 version", [f"{peers}/cli11_basic", "version"]),
        ("basic sleep --help", [basic, "sleep", "--help"]),
        ("cli11 sleep --help", [f"{peers}/cli11_basic", "sleep", "--help"]),
        ("basic sleep --bogus", [basic, "sleep", "--bogus"]),
        ("cli11 sleep --bogus", [f"{peers}/cli11_basic", "sleep", "--bogus"]),
    ]
    if report.baseline:
        programs.insert(2, ("baseline basic version", [report.baseline.basic, "version"]))
    without_heap = f"{build}/bench/basic_without_heap"
    if os.path.exists(without_heap):  # the same basic without cliframe::heap
        programs.insert(2, ("basic version without cliframe::heap", [without_heap, "version"]))
    args = [f"{build}/bench/startup_bench", str(START_LOOPS), str(STARTS_PER_LOOP)]
    for i, (label, argv) in enumerate(programs):
        if i:
            args.append(",")
        args.append(f"{label}={argv[0]}")
        args += argv[1:]
    out = subprocess.run(args, check=True, capture_output=True, text=True).stdout
    runs = {r["label"]: r for r in json.loads(out)}
    per_start = {k: [ms * 1000 / STARTS_PER_LOOP for ms in r["loop_ms"]] for k, r in runs.items()}

    def ratios(a, b):  # loop by loop: the two loops of one round met the same machine
        return [x / y for x, y in zip(per_start[a], per_start[b])]

    rows = []
    for label, _ in programs:
        r = runs[label]
        rows.append([f"`{label}`", r["status"], fig(per_start[label]),
                     f"{fmt_num(median(ratios(label, 'floor')))}x",
                     f"{median(r['peak_kb']):,.0f}"])
    text = (f"{START_LOOPS} rounds; in each round a loop of {STARTS_PER_LOOP} starts of every program in turn "
            "(standard output and error on /dev/null). Time per start is the loop's time over its starts; the "
            "ratio is taken loop by loop within a round, then its median. Peak memory is the child's "
            "`ru_maxrss` from `wait4`, the median over all starts.\n\n")
    text += table(["program", "exit status", "µs per start (median ±half-range)", "vs floor", "peak memory kB"], rows)
    report.section("Start-up", text)

    def before(a, b):  # the same ratio with the baseline's program in place of a, when it ran
        return f"{median(ratios('baseline ' + a, b)):.2f}x" if "baseline " + a in runs else None

    if "basic version without cliframe::heap" in runs:
        r = median(ratios("basic version", "basic version without cliframe::heap"))
        report.goal("`basic version` start-up with cliframe::heap vs without", f"{r:.2f}x", "≤ 1.02x", r <= 1.02)
    v_floor = median(ratios("basic version", "floor"))
    report.goal("`basic version` start-up vs the fwrite floor", f"{v_floor:.2f}x", "≤ 1.10x", v_floor <= 1.10,
                before("basic version", "floor"))
    for what, a, b in (("`basic version` start-up vs the CLI11 peer", "basic version", "cli11 version"),
                       ("`sleep --help` vs the CLI11 peer's", "basic sleep --help", "cli11 sleep --help"),
                       ("a command-line error vs the CLI11 peer's", "basic sleep --bogus", "cli11 sleep --bogus")):
        r = median(ratios(a, b))
        report.goal(what, f"{r:.2f}x", "< 1.00x", r < 1.0, before(a, b))
    return runs


def perf_stats(build, report):
    basic = f"{build}/examples/signals/basic"
    programs = [("floor", [f"{build}/bench/fwrite_version"]),
                ("basic version", [basic, "version"]),
                ("cli11 version", [f"{build}/bench/cli11_basic", "version"])]
    if report.baseline:
        programs.insert(2, ("baseline basic version", [report.baseline.basic, "version"]))
    results = {label: {"task-clock": [], "page-faults": []} for label, _ in programs}
    with tempfile.TemporaryDirectory() as work:
        for _ in range(PERF_ROUNDS):
            for label, argv in programs:
                out = os.path.join(work, "perf.csv")
                done = subprocess.run(["perf", "stat", "-x", ",", "-o", out, "-e", "task-clock,page-faults",
                                       "-r", str(STARTS_PER_LOOP), "--"] + argv,
                                      stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
                if done.returncode != 0:  # no perf events here (a container, perf_event_paranoid)
                    report.section("Start-up under perf stat", f"`perf stat` failed: {done.stderr.strip()}\n")
                    return
                with open(out) as f:
                    for line in f:
                        cells = line.strip().split(",")
                        if len(cells) > 2 and cells[2] in results[label]:
                            results[label][cells[2]].append(float(cells[0]))
    rows = []
    floor_clock = median(results["floor"]["task-clock"])
    for label, _ in programs:
        r = results[label]
        if not r["task-clock"]:
            die(f"perf stat gave no task-clock for {label}")
        rows.append([f"`{label}`", fig([x * 1000 for x in r["task-clock"]]),
                     f"{median(r['task-clock']) / floor_clock:.2f}x", fig(r["page-faults"])])
    text = (f"`perf stat -e task-clock,page-faults -r {STARTS_PER_LOOP}`, {PERF_ROUNDS} rounds of every program in "
            "turn; each figure is the mean over a round's runs, shown as the median over rounds.\n\n")
    text += table(["program", "task-clock µs per run", "vs floor", "page faults per run"], rows)
    report.section("Start-up under perf stat", text)


def cpu_ns(pid):
    total = 0
    for task in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{task}/schedstat") as f:
                total += int(f.read().split()[0])
        except OSError:
            pass
    return total


def spawn_quiet(argv):
    return subprocess.Popen(argv, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, stdin=subprocess.DEVNULL)


def end(process):
    process.send_signal(signal.SIGTERM)
    try:
        process.wait(timeout=5)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()


def idle(build, report):
    basic = f"{build}/examples/signals/basic"
    programs = [("coreutils sleep", ["/bin/sleep", "100"]),
                ("basic sleep", [basic, "sleep"]),
                ("basic sleep --profiler-http", [basic, "sleep", "--profiler-http",
                                                 "--profiler-endpoint", "127.0.0.1:0"])]
    if report.baseline:
        programs += [(f"baseline {label}", [report.baseline.basic] + argv[1:]) for label, argv in programs[1:]]
    if os.path.exists(f"{build}/bench/basic_without_heap"):
        programs.append(("basic sleep without cliframe::heap", [f"{build}/bench/basic_without_heap", "sleep"]))
    watched = spawn_quiet([basic, "sleep"])  # its CPU time over the rounds
    time.sleep(1)
    cpu_before, watch_start = cpu_ns(watched.pid), time.monotonic()
    rss = {label: [] for label, _ in programs}
    for _ in range(IDLE_ROUNDS):
        running = [(label, spawn_quiet(argv)) for label, argv in programs]
        time.sleep(1)
        for label, p in running:
            if p.poll() is not None:
                die(f"{label} ended early with status {p.returncode}")
            rss[label].append(rss_kib(p.pid))
        for _, p in running:
            end(p)
    time.sleep(max(0.0, IDLE_CPU_SECONDS - (time.monotonic() - watch_start)))
    idle_cpu_us = (cpu_ns(watched.pid) - cpu_before) / 1000
    watched_seconds = time.monotonic() - watch_start
    end(watched)
    base = rss["coreutils sleep"]
    rows = []
    for label, _ in programs:
        deltas = [a - b for a, b in zip(rss[label], base)]
        rows.append([f"`{label}`", fig(rss[label]), f"{median(deltas) / 1024:+.2f}"])
    text = (f"{IDLE_ROUNDS} rounds; in each the programs run side by side and their resident memory "
            "(`VmRSS`) is read after one second. The difference to coreutils `sleep` is taken within each "
            f"round. One more `basic sleep` ran through the rounds: its threads took {idle_cpu_us:,.0f} µs of "
            f"CPU time over {watched_seconds:.1f} s.")
    if report.baseline:
        text += " The baseline's two programs ran in the same rounds, beside them."
    text += "\n\n"
    text += table(["program", "resident kB", "MiB beyond coreutils sleep"], rows)
    report.section("Idle memory", text)

    def beyond(label):  # MiB beyond coreutils sleep, the median of the rounds
        return median([a - b for a, b in zip(rss[label], base)]) / 1024

    for label, limit in (("basic sleep", 3.0), ("basic sleep --profiler-http", 5.0)):
        d = beyond(label)
        before = f"{beyond('baseline ' + label):.2f} MiB" if report.baseline else None
        report.goal(f"idle `{label}` resident memory beyond coreutils `sleep`", f"{d:.2f} MiB",
                    f"≤ {limit:.0f} MiB", d <= limit, before)


# ---------------------------------------------------------------- Google Benchmark

def google_benchmark(binary, extra_env=None, repetitions=None, only=None):
    """Runs a Google Benchmark binary with interleaved repetitions; returns
    {name: [each repetition's entry]}. only is a --benchmark_filter (a
    regular expression, or one after "-" for every benchmark but those)."""
    with tempfile.NamedTemporaryFile(suffix=".json") as out:
        env = dict(os.environ, **(extra_env or {}))
        subprocess.run([binary, f"--benchmark_repetitions={repetitions or GB_REPETITIONS}",
                        "--benchmark_enable_random_interleaving=true", f"--benchmark_min_time={GB_MIN_TIME}",
                        f"--benchmark_out={out.name}", "--benchmark_out_format=json"]
                       + ([f"--benchmark_filter={only}"] if only else []),
                       check=True, stdout=subprocess.DEVNULL, env=env)
        data = json.load(open(out.name))
    runs = {}
    for b in data["benchmarks"]:
        if b.get("run_type") != "iteration":
            continue
        if b.get("error_occurred"):
            die(f"{os.path.basename(binary)}: {b['name']}: {b.get('error_message')}")
        runs.setdefault(b["run_name"], []).append(b)
    return runs


UNIT_NS = {"ns": 1, "us": 1e3, "ms": 1e6, "s": 1e9}


def find(runs, name):
    """The repetitions of name, whose run name may go on with the settings
    the benchmark fixes itself ("/iterations:1/repeats:3")."""
    for key, entries in runs.items():
        if key == name or key.startswith(name + "/iterations:") or key.startswith(name + "/repeats:"):
            return entries
    die(f"no benchmark {name}")


def ns(entries, key="real_time"):
    """Each repetition's time per iteration, in nanoseconds."""
    return [e[key] * UNIT_NS[e["time_unit"]] for e in entries]


def ratio_cell(a, b):
    return f"{median(a) / median(b):.2f}x"


def growth(sizes, times):
    """The largest exponent k of time ∝ size^k between two neighbouring sizes."""
    return max(math.log(median(t2) / median(t1)) / math.log(n2 / n1)
               for (n1, t1), (n2, t2) in zip(zip(sizes, times), zip(sizes[1:], times[1:])))


LINEAR = 1.15  # a step may grow this much faster than linearly before it counts as faster


def series(report, title, runs, names, sizes, unit_label, peers=()):
    """A growth series of one or more benchmarks: rows by size; goal for
    each that is not one of the peers: no step grows faster than linearly."""
    header = ["size"] + [f"{n} ({unit_label})" for n, _ in names]
    rows = []
    for size in sizes:
        rows.append([f"{size:,}"] + [fig(ns(find(runs, f"{pattern}/{size}")), fmt_time)
                                     for _, pattern in names])
    exponents = []
    for label, pattern in names:
        k = growth(sizes, [ns(find(runs, f"{pattern}/{s}")) for s in sizes])
        exponents.append(f"{label}: {k:.2f}")
        if label not in peers:
            report.goal(f"{title}, {label}: growth", f"exponent {k:.2f}", f"≤ {LINEAR} (linear)", k <= LINEAR)
    return table(header, rows) + "\nLargest growth exponent between neighbouring sizes: " + ", ".join(exponents) + ".\n"


PARSE_GROWTH = "BM_ParseOptions_cliframe"  # measured alone by parse_growth
PARSE_SIZES = [10, 100, 1000, 10000]


def parser_figures(build, report):
    runs = google_benchmark(f"{build}/bench/flags_bench", only=f"-{PARSE_GROWTH}")
    rows = []
    for label, name in (("parse the sleep command line", "BM_ParseSleep_{}"),
                        ("parse 10,000 words of it", "BM_ParseWords_{}/10000"),
                        ("render the sleep help", "BM_SleepHelp_{}"),
                        ("environment fallback of all 9 options", "BM_EnvironmentFallback_{}")):
        ours, peer = ns(runs[name.format("cliframe")]), ns(runs[name.format("cli11")])
        rows.append([label, fig(ours, fmt_time), fig(peer, fmt_time), ratio_cell(ours, peer)])
    text = ("Google Benchmark, in-process; a parse starts from `argv` as `main` gets it and ends with the record "
            "filled; the CLI11 peer declares the same options (bench/peers/cli11_basic_app.hpp).\n\n")
    text += table(["what", "cliframe", "CLI11", "cliframe / CLI11"], rows)
    sizes = PARSE_SIZES
    text += "\nA command of N string options, each with a description, a default and a variable; the parse sets each once.\n\n"
    text += ("Parse (cliframe's series is measured in a run of its own, in the next section, so that CLI11's "
             "parses of up to a second are not interleaved with its own):\n\n")
    text += series(report, "parse at N options", runs, [("CLI11", "BM_ParseOptions_cli11")], sizes, "per parse",
                   peers=("CLI11",))
    text += "\nHelp:\n\n" + series(report, "help at N options", runs,
                                   [("cliframe", "BM_HelpOptions_cliframe"), ("CLI11", "BM_HelpOptions_cli11")],
                                   sizes, "per help", peers=("CLI11",))
    report.section("Command-line parser", text)


def parse_growth(build, report):
    """cliframe's parse at N options alone: its repetitions interleaved only
    with each other, where in one run with CLI11's its largest size met the
    machine that CLI11's 1.2 s parses had just left."""
    runs = google_benchmark(f"{build}/bench/flags_bench", only=f"^{PARSE_GROWTH}/")
    text = ("cliframe's parse of a command of N string options (as above), in a Google Benchmark run of its own: "
            "only its own sizes' repetitions, randomly interleaved.\n\n")
    text += series(report, "parse at N options", runs, [("cliframe", PARSE_GROWTH)], PARSE_SIZES, "per parse")
    report.section("Parse growth", text)


LOG_EXPLAINED = (
    "spdlog's buffered file sink hands many records to one `write(2)` (its `FILE` buffer), so it is not held to "
    "the one-write-per-record limit that raw `write(2)` sets; cliframe writes every line in one `write(2)` of its "
    "own, so that a reader sees each record at once, lines of several threads never interleave and a process "
    "that dies has lost none of the records it logged. The gap to it is the cost of that system call per record.")


def logging_figures(build, report):
    runs = google_benchmark(f"{build}/bench/logging_bench", {"BENCH_LOG_RECORDS": str(LOG_RECORDS)})

    def rate(name):
        return [e["items_per_second"] for e in runs[name]]

    text = (f"Records with a message and 5 fields, {LOG_RECORDS:,} per run split over the threads, to a file; "
            "records per second (median ±half-range). Raw `write(2)` writes lines of our length, one call per "
            "record: the limit for one write per record. spdlog flushed: its file sink flushed after every record "
            "(one write per record too); buffered: its default file sink.\n\n")
    rows = []
    ahead = True
    for threads in (1, 2, 4, 8):
        for f in ("json", "text"):
            key = lambda sink: f"file/{sink}/{f}/iterations:{LOG_RECORDS // threads}/real_time/threads:{threads}"
            raw, ours, spd, buf = (rate(key(s)) for s in ("raw", "cliframe", "spdlog", "spdlog_buffered"))
            ahead = ahead and median(ours) > median(spd)
            rows.append([threads, f, fig(raw), fig(ours), fig(spd), fig(buf), f"{median(ours) / median(raw):.2f}",
                         f"{median(ours) / median(spd):.2f}", f"{median(ours) / median(buf):.2f}"])
            if threads == 1 and f == "json":
                to_raw = median(ours) / median(raw)
                to_buffered = median(ours) / median(buf)
    text += table(["threads", "format", "raw write(2)", "cliframe", "spdlog flushed", "spdlog buffered",
                   "vs raw", "vs spdlog flushed", "vs spdlog buffered"], rows)
    key = lambda sink: f"stderr/{sink}/json/iterations:{LOG_RECORDS}/real_time/threads:1"
    raw, ours, spd = (rate(key(s)) for s in ("raw", "cliframe", "spdlog"))
    ahead = ahead and median(ours) > median(spd)
    text += ("\nTo standard error (made the same file for the run), one thread, JSON; spdlog's standard-error sink "
             "flushes every record itself:\n\n")
    text += table(["raw write(2)", "cliframe", "spdlog stderr sink", "vs raw", "vs spdlog"],
                  [[fig(raw), fig(ours), fig(spd), f"{median(ours) / median(raw):.2f}",
                    f"{median(ours) / median(spd):.2f}"]])
    text += f"\nThe gap to spdlog buffered (one thread, JSON: {to_buffered:.2f} of its rate): {LOG_EXPLAINED}\n"
    rows = []
    for f in ("json", "text"):
        rows.append([f] + [fig(ns(runs[f"format/{f}/fields:{n}"]), fmt_time) for n in (0, 5)])
    text += "\nOne record rendered by each line format into memory (nothing written):\n\n"
    text += table(["format", "0 fields", "5 fields"], rows)
    report.section("Logging", text)
    report.goal("logging to a file, 1 thread, JSON, 5 fields, vs raw `write(2)`", f"{to_raw:.2f}", "≥ 0.95",
                to_raw >= 0.95)
    report.goal("logging ahead of spdlog flushed per record, every row", "yes" if ahead else "no", "every row", ahead)

    dropped = google_benchmark(f"{build}/bench/dropped_record_bench")
    rows = []
    for label, name in (("default-logger functions (`log::Infof`)", "BM_DefaultLoggerDropped"),
                        ("a held logger (`logger->Infof`)", "BM_HeldLoggerDropped")):
        for threads in (1, 4):
            entries = dropped[f"{name}/threads:{threads}"]
            per_record = ns(entries, "cpu_time")
            allocs = median([e["allocs/record"] for e in entries])
            rows.append([label, threads, fig(per_record, fmt_time), f"{allocs:.3g}"])
            if name == "BM_DefaultLoggerDropped":
                report.goal(f"a dropped record through the default-logger functions, {threads} thread(s)",
                            fmt_time(median(per_record)), "< 3 ns", median(per_record) < 3)
    text = ("An info record with one argument, dropped because the level is error; time is CPU time per record on "
            "each thread; allocations counted by a replaced `operator new`.\n\n")
    text += table(["through", "threads", "per record", "allocations per record"], rows)
    report.section("Dropped records", text)


LOG_PROCESS_ROUNDS = 3 if QUICK else 11


def logging_whole_processes(build, report):
    """One thread's JSON records to a file by whole processes, cliframe's and
    raw write(2)'s in turns, timed from start to exit by wall and CPU time."""
    sinks = ("raw", "cliframe")
    wall, cpu = {s: [] for s in sinks}, {s: [] for s in sinks}
    with tempfile.TemporaryDirectory() as work:
        env = dict(os.environ, TMPDIR=work, BENCH_LOG_RECORDS=str(LOG_RECORDS))
        output = os.path.join(work, "cliframe_logging_bench.log")  # where the benchmark writes under TMPDIR
        for round_ in range(LOG_PROCESS_ROUNDS):
            for sink in sinks if round_ % 2 == 0 else reversed(sinks):
                start = time.perf_counter()
                p = subprocess.Popen([f"{build}/bench/logging_bench", "--whole-process", sink], env=env,
                                     stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL)
                _, status, usage = os.wait4(p.pid, 0)
                wall[sink].append(time.perf_counter() - start)
                cpu[sink].append(usage.ru_utime + usage.ru_stime)
                if os.waitstatus_to_exitcode(status) != 0:
                    die(f"logging_bench --whole-process {sink} failed with status {status}")
                with open(output, "rb") as f:
                    lines = sum(chunk.count(b"\n") for chunk in iter(lambda: f.read(1 << 20), b""))
                if lines != LOG_RECORDS:
                    die(f"logging_bench --whole-process {sink} wrote {lines} lines of {LOG_RECORDS}")
                os.remove(output)

    def vs_raw(times):  # cliframe's rate over raw write(2)'s, round by round
        return [r / c for r, c in zip(times["raw"], times["cliframe"])]

    rows = []
    for what, times in (("wall time", wall), ("CPU time (user + system)", cpu)):
        ratios = vs_raw(times)
        rows.append([what] + [fig([LOG_RECORDS / t for t in times[s]]) for s in sinks]
                    + [f"{median(ratios):.2f}", f"{min(ratios):.2f}–{max(ratios):.2f}"])
    text = (f"The JSON row of one thread above, by whole processes: `logging_bench --whole-process raw|cliframe` "
            f"writes {LOG_RECORDS:,} records to a file and exits; {LOG_PROCESS_ROUNDS} rounds of both in turns "
            "(the order swapped each round), each timed from its start to its exit by wall time and by the CPU "
            "time `wait4` reports; the lines are counted after it ended. Both are one binary, so start-up and exit "
            "cost both the same. The ratio is taken within each round, then its median; the range is over the "
            "rounds.\n\n")
    text += table(["by", "raw write(2) records/s", "cliframe records/s", "vs raw", "range over rounds"], rows)
    report.section("Logging, whole processes", text)


def mutex_figures(build, report):
    runs = google_benchmark(f"{build}/bench/mutex_bench")
    standard = {"exclusive": "std::mutex", "shared": "std::shared_mutex"}
    rows, contended = [], []
    for name, entries in sorted(runs.items()):
        kind, lock, rate = name.split("/")[:3]
        threads = name.split(":")[-1]
        if threads == "1":
            base = ns(runs[f"{kind}/{standard[kind]}/0/threads:1"])
            rows.append([kind, f"`{lock}`", fig(ns(entries), fmt_time), ratio_cell(ns(entries), base)])
        else:
            contended.append([kind, f"`{lock}`", "on" if rate == "1" else "off", fig(ns(entries), fmt_time)])
    text = ("Lock and unlock on one thread, uncontended, the contention profiles off (the default), beside "
            "`std::mutex` (exclusive) and `std::shared_mutex` (shared):\n\n")
    text += table(["lock", "type", "lock and unlock", "vs standard"], rows)
    text += "\nFour threads on one lock (wall time per lock and unlock), profiles off and recording every event:\n\n"
    text += table(["lock", "type", "profiles", "per lock and unlock"], contended)
    report.section("Locks", text)


def memory_return(build, report):
    runs = google_benchmark(f"{build}/bench/memory_return_bench", repetitions=3)
    holes = find(runs, "BM_RunGCGivesBackFreedHoles")
    profiles = find(runs, "BM_CpuProfilesLeaveNoBuffersResident")
    freed = [e["freed_MiB"] for e in holes]
    given = [e["given_back_MiB"] for e in holes]
    growth = [e["rss_anon_growth_KiB"] for e in profiles]
    text = (f"`RunGC` after 64 MiB were allocated in 4 KiB blocks and 15 of every 16 freed: "
            f"{fmt_num(median(given))} MiB of the {median(freed):.0f} MiB freed left the resident set (median of "
            f"{len(given)} runs, ±{spread(given) / 2:.1f}%). Three CPU profiles of a busy loop in a row left "
            f"{fmt_num(median(growth))} KiB more anonymous resident memory than before them (median of "
            f"{len(growth)} runs).\n")
    report.section("Memory given back", text)


def prof_figures(build, report):
    runs = google_benchmark(f"{build}/bench/prof_bench", repetitions=3 if QUICK else GB_REPETITIONS)
    guarded, unguarded = ns(runs["BM_TraceEventNoTrace"]), ns(runs["BM_TraceEventNoTraceUnguarded"])
    text = (f"Recording a trace event while no trace runs: {fig(guarded, fmt_time)} at a call site that tests "
            f"`prof::Tracing()` first, {fig(unguarded, fmt_time)} calling `TraceInstant` directly.\n\n")
    text += ("The thread dump (`goroutine?debug=2`: every thread's stack, named, as text) and the snapshot of "
             "stacks alone, of N threads parked on a condition variable, beside the benchmark's own:\n\n")
    sizes = [10, 100, 1000, 10000]
    text += series(report, "thread dump", runs, [("dump", "BM_ThreadDump"), ("snapshot", "BM_ThreadSnapshot")],
                   sizes, "per dump")
    dump = median(ns(runs["BM_ThreadDump/1000"]))
    report.goal("the thread dump of 1,000 threads", fmt_time(dump), "< 100 ms", dump < 100e6)
    text += ("\nFunction names of N addresses spread evenly over this benchmark's code (`FunctionForAddress`, "
             "libdw loaded beforehand):\n\n")
    text += series(report, "symbol lookup", runs, [("lookup", "BM_SymbolLookup")], [1000, 100000], "all N")
    lookups = median(ns(runs["BM_SymbolLookup/100000"]))
    report.goal("100,000 symbol lookups", fmt_time(lookups), "< 100 ms", lookups < 100e6)
    text += ("\nEncoding a CPU profile of S seconds of one busy thread (100 samples a second, 24 frames each, "
             "from 2,000 places in the binary) into the gzipped profile.proto with functions, lines and inlined "
             "frames, named by libdw, one encoding at a time, 3 times each:\n\n")
    text += series(report, "CPU profile encoding", runs, [("encode", "BM_EncodeCpuProfile")], [1, 10, 30],
                   "per profile")
    report.section("Profiling", text)


# ---------------------------------------------------------------- the heap sampler

def cpu_seconds(argv, env=None):
    """Runs argv to its end; returns (CPU seconds, its standard output)."""
    p = subprocess.Popen(argv, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, stdin=subprocess.DEVNULL,
                         text=True, env=dict(os.environ, **(env or {})))
    out = p.stdout.read()
    p.stdout.close()
    _, status, usage = os.wait4(p.pid, 0)
    if os.waitstatus_to_exitcode(status) != 0:
        die(f"{argv} failed with status {status}")
    return usage.ru_utime + usage.ru_stime, out


TCMALLOC_UNSAMPLED = "tcmalloc preloaded, without cliframe::heap, not sampling"
TCMALLOC_SAMPLED = "tcmalloc preloaded, without cliframe::heap, sampling every 512 KiB"


def tcmalloc_sampling(library):
    """The environment that makes tcmalloc the allocator, sampling at the
    rate of cliframe::heap's default."""
    return {"LD_PRELOAD": library, "TCMALLOC_SAMPLE_PARAMETER": "524288"}


def heap_sampler(build, report):
    with_heap, plain = f"{build}/bench/heap_workload", f"{build}/bench/heap_workload_plain"
    if not os.path.exists(with_heap):
        report.section("Heap sampler", "Not built: cliframe::heap defines nothing in this build.\n")
        return
    ops = HEAP_OPERATIONS
    rate_one_ops = ops // 200  # every allocation sampled: some 100 times slower
    variants = {  # name: (program, operations per thread, extra argument, environment)
        "without cliframe::heap": (plain, ops, [], {}),
        "cliframe::heap, default rate": (with_heap, ops, [], {}),
        "without cliframe::heap, blocks filled": (plain, ops, ["fill"], {}),
        "cliframe::heap, default rate, blocks filled": (with_heap, ops, ["fill"], {}),
        "cliframe::heap, rate 1 (every allocation)": (with_heap, rate_one_ops, [], {"CLIFRAME_HEAP_SAMPLE_RATE": "1"}),
    }
    pairs = {"cliframe::heap, default rate": "without cliframe::heap",
             "cliframe::heap, default rate, blocks filled": "without cliframe::heap, blocks filled",
             "cliframe::heap, rate 1 (every allocation)": "without cliframe::heap"}
    tcmalloc = ctypes.util.find_library("tcmalloc")  # what a program had for heap profiles before cliframe::heap
    if tcmalloc:
        variants[TCMALLOC_UNSAMPLED] = (plain, ops, [], {"LD_PRELOAD": tcmalloc})
        variants[TCMALLOC_SAMPLED] = (plain, ops, [], tcmalloc_sampling(tcmalloc))
        for v in (TCMALLOC_UNSAMPLED, TCMALLOC_SAMPLED):
            pairs[v] = "without cliframe::heap"
    step_ns = {v: [] for v in variants}  # CPU time a step, per round
    for _ in range(HEAP_ROUNDS):
        for v, (program, n, extra, env) in variants.items():
            seconds = cpu_seconds([program, "churn", str(HEAP_THREADS), str(n)] + extra, env)[0]
            step_ns[v].append(seconds * 1e9 / (n * HEAP_THREADS))

    def overhead(v):  # the median of the rounds' ratios, each to its own round's run without cliframe::heap
        return median([a / b - 1 for a, b in zip(step_ns[v], step_ns[pairs[v]])]) * 100

    rows = []
    for v in variants:
        cell = "–"
        if v in pairs:
            ratios = [100 * (a / b - 1) for a, b in zip(step_ns[v], step_ns[pairs[v]])]
            cell = f"{overhead(v):+.1f}% (rounds {min(ratios):+.1f}% to {max(ratios):+.1f}%)"
        rows.append([v, fig(step_ns[v], lambda x: f"{x:.1f}"), cell])
    rate_one = "cliframe::heap, rate 1 (every allocation)"
    sample_us = median([(a - b) / 1000 for a, b in zip(step_ns[rate_one], step_ns[pairs[rate_one]])])
    text = (f"`bench/heap_workload churn {HEAP_THREADS} <n>`: {HEAP_THREADS} threads, each keeping 1,024 blocks of "
            "16 to 256 bytes and replacing one a step (a `free` and a `malloc`), writing one byte of each new "
            "block, or all of it (\"blocks filled\"); built with `cliframe::heap` and without it (glibc's "
            "malloc)")
    if tcmalloc:
        text += (", and without it under tcmalloc (`LD_PRELOAD`), not sampling and sampling every 512 KiB on "
                 "average (`TCMALLOC_SAMPLE_PARAMETER=524288`, cliframe::heap's default rate), as a program got heap "
                 "profiles before `cliframe::heap`")
    text += (f". {HEAP_ROUNDS} rounds of every run in turn; CPU time (user + system, from `wait4`) of the whole "
             f"process over its steps, n = {ops:,} steps a thread ({rate_one_ops:,} at rate 1). The overhead is "
             "the median of the rounds' ratios to the same round's run without `cliframe::heap`, on glibc's "
             "malloc. At rate 1 every allocation is sampled: a sample (the stack walked, the block served from the "
             f"sampler's region, counted, later freed) costs {sample_us:.2f} µs of CPU beyond glibc's allocation, "
             f"{HEAP_THREADS} threads at once.\n\n")
    text += table(["run", "CPU ns a step", "overhead"], rows)

    # A sample's cost by the depth of the stack walked: one thread, every
    # allocation sampled, against the same loop unsampled.
    deep_allocations = 20_000 if QUICK else 100_000
    depth_rows = []
    for frames in (10, 30, 60):
        argv = [with_heap, "deep", str(frames), str(deep_allocations)]
        times = []
        for _ in range(3 if QUICK else 5):
            sampled = float(re.search(r"work ([0-9.]+)", cpu_seconds(argv, {"CLIFRAME_HEAP_SAMPLE_RATE": "1"})[1]).group(1))
            unsampled = float(re.search(r"work ([0-9.]+)", cpu_seconds(argv, {"CLIFRAME_HEAP_SAMPLE_RATE": "0"})[1]).group(1))
            times.append((sampled - unsampled) * 1e6 / deep_allocations)
        depth_rows.append([f"{frames} frames of the program's own", fig(times, lambda x: f"{x:.0f} ns")])
    text += (f"\nA sample by the depth of its stack: `bench/heap_workload deep <frames> {deep_allocations:,}` "
             "allocates and frees 64-byte blocks from that many nested calls on one thread, every allocation "
             "sampled (rate 1) and none (rate 0), in turn; the difference over the allocations is a sample's "
             "cost (the walk, the region, the table and the free), with the few frames of the start of `main` beneath.\n\n")
    text += table(["stack", "a sample"], depth_rows)

    samplers = {"cliframe::heap": (with_heap, {})}  # the same blocks under each sampler, in turns
    if tcmalloc:
        samplers["tcmalloc's sampler (preloaded, without cliframe::heap)"] = (plain, tcmalloc_sampling(tcmalloc))
    errors = {who: [] for who in samplers}
    for _ in range(HEAP_ROUNDS):
        for who, (program, env) in samplers.items():
            out = cpu_seconds([program, "live", "2000000"], env)[1]
            m = re.search(r"truth (\d+) estimate (\d+)", out)
            if not m or int(m.group(2)) <= 0:  # no samples: the profile was not read, or tcmalloc not preloaded
                die(f"heap_workload live under {who} printed {out!r}")
            truth, estimate = int(m.group(1)), int(m.group(2))
            errors[who].append(100.0 * (estimate - truth) / truth)

    def within(who):  # the runs within 15% of the truth
        return sum(1 for e in errors[who] if abs(e) <= 15)

    text += (f"\nAccuracy: `bench/heap_workload live 2000000` keeps 2,000,000 blocks of 16 to 255 bytes "
             f"({truth / 1e6:.0f} MB) live from one function and reads the in-use bytes that the heap profile (the "
             "gzipped profile.proto, as a viewer reads it) gives that function, at the default rate of one sample "
             f"every 512 KiB on average. {HEAP_ROUNDS} runs of each sampler in turn")
    text += (": with `cliframe::heap`, and without it under tcmalloc (`LD_PRELOAD`, "
             "`TCMALLOC_SAMPLE_PARAMETER=524288`), whose samples the profile then holds, scaled back up as for "
             "its own.\n\n" if tcmalloc else "; tcmalloc is not installed (scripts/setup installs it), so its "
             "sampler is not beside ours.\n\n")
    text += table(["sampler", "error of each run", "within 15%"],
                  [[who, ", ".join(f"{e:+.1f}%" for e in errors[who]), f"{within(who)} of {HEAP_ROUNDS}"]
                   for who in samplers])
    report.section("Heap sampler", text)
    for v in ("cliframe::heap, default rate", "cliframe::heap, default rate, blocks filled"):
        o = overhead(v)
        report.goal(f"heap sampler CPU overhead, {v.removeprefix('cliframe::heap, ')}", f"{o:+.1f}%", "≤ 2%",
                    o <= 2.0)
    ours = within("cliframe::heap")
    report.goal("heap profile of 2,000,000 live blocks within 15%", f"{ours} of {HEAP_ROUNDS} runs",
                f"{HEAP_ROUNDS} of {HEAP_ROUNDS}", ours == HEAP_ROUNDS)


# ---------------------------------------------------------------- overhead and HTTP

def wait_for_port(port, process, seconds=10):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if process.poll() is not None:
            return False
        try:
            with socket.create_connection(("127.0.0.1", port), timeout=0.2):
                return True
        except OSError:
            time.sleep(0.001)
    return False


def run_workload(argv, live_profile=None):
    """Runs the workload; returns (wall seconds, CPU seconds, loop ms). With
    live_profile (the port of its profiling server) a 1 s CPU profile is
    requested as soon as the port answers, and the program is held until
    the answer is in: its wall time then means nothing and is None."""
    start = time.perf_counter()
    p = subprocess.Popen(argv + (["--hold"] if live_profile else []), stdout=subprocess.PIPE,
                         stderr=subprocess.DEVNULL, stdin=subprocess.PIPE, text=True)
    answer = {}
    if live_profile is not None:
        try:
            if wait_for_port(live_profile, p):
                url = f"http://127.0.0.1:{live_profile}/debug/pprof/profile?seconds=1"
                with urllib.request.urlopen(url, timeout=60) as r:
                    answer["status"], answer["bytes"] = r.status, len(r.read())
        except OSError as e:
            answer["error"] = str(e)
    out = p.stdout.readline()
    p.stdin.close()
    p.stdout.close()
    _, status, usage = os.wait4(p.pid, 0)
    wall = time.perf_counter() - start
    if live_profile is not None and (answer.get("status") != 200 or not answer.get("bytes")):
        die(f"the live CPU profile request failed: {answer}")
    if os.waitstatus_to_exitcode(status) != 0:
        die(f"{argv} failed with status {status}")
    match = re.search(r"work ([0-9.]+)", out)
    if not match:
        die(f"{argv} printed no work time")
    return (None if live_profile else wall), usage.ru_utime + usage.ru_stime, float(match.group(1))


def profile_overhead(build, report):
    probe = 5_000_000  # the fastest of three probe runs sizes the workload
    probe_ms = min(run_workload([f"{build}/bench/cpu_workload", "work", "--records", str(probe)])[2]
                   for _ in range(3))
    records = int(probe * OVERHEAD_SECONDS * 1000 / probe_ms)
    programs = {"": f"{build}/bench/cpu_workload"}  # by the prefix of their runs' names
    baseline = report.baseline
    if baseline and baseline.workload:
        programs["baseline "] = baseline.workload
    variants = ["without", "--profiler-cpu", "live /debug/pprof/profile"]
    variants += [f"baseline {v}" for v in variants[:2] if "baseline " in programs]
    results = {v: [] for v in variants}
    with tempfile.TemporaryDirectory() as work:
        profile = os.path.join(work, "cpu.prof")
        for _ in range(OVERHEAD_ROUNDS):
            for prefix, program in programs.items():
                workload = [program, "work", "--records", str(records)]
                results[prefix + "without"].append(run_workload(workload))
                open(profile, "w").close()  # emptied, so that the check below sees this run's profile
                results[prefix + "--profiler-cpu"].append(run_workload(workload + ["--profiler-cpu", profile]))
                if os.path.getsize(profile) == 0:
                    die(f"the CPU profile file of {program} is empty")
                if not prefix:  # the live profile of the current program only
                    port = free_port()
                    results["live /debug/pprof/profile"].append(run_workload(
                        workload + ["--profiler-http", "--profiler-endpoint", f"127.0.0.1:{port}"], port))

    def overhead(v, index):  # the median of each round's ratio to that round's unprofiled run of the same program
        base = results["baseline without" if v.startswith("baseline ") else "without"]
        return median([r[index] / b[index] - 1 for r, b in zip(results[v], base)]) * 100

    rows = []
    for v in variants:
        loops = [r[2] for r in results[v]]
        walls = [r[0] * 1000 for r in results[v] if r[0] is not None]
        unprofiled = v.endswith("without")
        rows.append([v, fig(loops), f"{overhead(v, 2):+.1f}%" if not unprofiled else "–",
                     fig(walls) if walls else "–",
                     f"{overhead(v, 0):+.1f}%" if walls and not unprofiled else "–"])
    text = (f"`bench/cpu_workload work --records {records:,}` (sized by probe runs to about {OVERHEAD_SECONDS} s): a "
            "cliframe program on the standard base that renders JSON log records with 5 fields into memory, "
            "CPU-bound, no pipe or disk in the loop. "
            f"{OVERHEAD_ROUNDS} rounds of three runs in turn: without profiling; with `--profiler-cpu <file>` "
            "(the whole run profiled, the profile named, encoded and written at exit); and with `--profiler-http` "
            "and a `/debug/pprof/profile?seconds=1` request made as soon as the port answers (the program waits "
            "for the answer before it ends, so its wall time is not shown). The loop is the work alone, timed by "
            "the program; the whole run is the process's wall time. Each overhead is the median of the rounds' "
            "ratios to the unprofiled run of the same round.")
    if "baseline " in programs:
        text += (" Each round also ran the workload built on the baseline's libraries without and with "
                 "`--profiler-cpu`, its overheads taken to its own unprofiled run.")
    elif baseline:
        text += f" No baseline figures: {baseline.note}."
    text += "\n\n"
    text += table(["run", "loop ms", "loop overhead", "whole run ms", "whole-run overhead"], rows)
    report.section("CPU profile overhead", text)
    for v, index, what in (("--profiler-cpu", 2, "the loop"), ("--profiler-cpu", 0, "the whole run"),
                           ("live /debug/pprof/profile", 2, "the loop")):
        o = overhead(v, index)
        before = f"{overhead('baseline ' + v, index):+.1f}%" if "baseline " + v in results else None
        report.goal(f"CPU profile overhead, {v}, {what}", f"{o:+.1f}%", "≤ 3%", o <= 3.0, before)


def raw_response(port, path):
    """The whole response (status line, headers, body) to a GET of path."""
    with socket.create_connection(("127.0.0.1", port)) as s:
        s.sendall(f"GET {path} HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n".encode())
        data = b""
        while b"\r\n\r\n" not in data:
            chunk = s.recv(65536)
            if not chunk:
                break
            data += chunk
        head, _, body = data.partition(b"\r\n\r\n")
        length = re.search(rb"(?i)\r\ncontent-length: *([0-9]+)", head)

        def complete():  # a chunked body ends with the empty chunk
            return len(body) >= int(length.group(1)) if length else body.endswith(b"0\r\n\r\n")
        while not complete():
            chunk = s.recv(65536)
            if not chunk:
                die(f"{path}: the answer was cut short")
            body += chunk
        return head + b"\r\n\r\n" + body


def wrk(port, connections):
    threads = min(connections, 4)
    out = subprocess.run(["wrk", "-t", str(threads), "-c", str(connections), "-d", f"{HTTP_SECONDS}s",
                          f"http://127.0.0.1:{port}/debug/pprof/cmdline"],
                         check=True, capture_output=True, text=True).stdout
    rate = float(re.search(r"Requests/sec:\s*([0-9.]+)", out).group(1))
    bad = re.search(r"Non-2xx or 3xx responses:\s*([0-9]+)", out)
    errors = re.search(r"Socket errors:.*", out)
    return rate, int(bad.group(1)) if bad else 0, errors.group(0) if errors else ""


def http_figures(build, report):
    port = free_port()
    basic = spawn_quiet([f"{build}/examples/signals/basic", "sleep", "--profiler-http",
                         "--profiler-endpoint", f"127.0.0.1:{port}"])
    peer = None
    try:
        if not wait_for_port(port, basic):
            die("basic sleep --profiler-http did not listen")
        response = raw_response(port, "/debug/pprof/cmdline")
        with tempfile.NamedTemporaryFile(suffix=".http") as f:
            f.write(response)
            f.flush()
            peer = subprocess.Popen([f"{build}/bench/epoll_server", f.name, str(EPOLL_THREADS)], stdout=subprocess.PIPE, text=True)
            peer_port = int(peer.stdout.readline().split()[1])
            if raw_response(peer_port, "/debug/pprof/cmdline") != response:
                die("the epoll server does not answer the same bytes")
            results = {(who, c): [] for who in ("basic", "epoll") for c in (1, 16)}
            notes = []
            for _ in range(HTTP_ROUNDS):
                for c in (1, 16):
                    for who, p in (("basic", port), ("epoll", peer_port)):
                        rate, bad, errors = wrk(p, c)
                        results[(who, c)].append(rate)
                        if bad or errors:
                            notes.append(f"{who}, {c} connection(s): {bad} non-2xx answers; {errors}".rstrip("; "))
    finally:
        end(basic)
        if peer is not None:
            end(peer)
    rows = []
    for c in (1, 16):
        ours, limit = results[("basic", c)], results[("epoll", c)]
        paired = [a / b for a, b in zip(ours, limit)]
        rows.append([c, fig(ours), fig(limit), f"{median(paired):.2f}"])
    text = (f"wrk on `/debug/pprof/cmdline` of a running `basic sleep --profiler-http`, {HTTP_SECONDS} s a run, "
            f"{HTTP_ROUNDS} round(s) of both servers in turn, beside bench/peers/epoll_server: {EPOLL_THREADS} threads, "
            f"each with an epoll set, keep-alive, answering every request with the same {len(response)} bytes basic sent (the limit for "
            "this machine). wrk uses 1 thread for 1 connection and 4 for 16.\n\n")
    text += table(["connections", "basic requests/s", "epoll server requests/s", "basic / epoll"], rows)
    if notes:
        text += "\nwrk reported: " + "; ".join(notes) + ".\n"
    report.section("HTTP", text)


# ---------------------------------------------------------------- HTTP under attack

ATTACK_ROUNDS = 2 if QUICK else 3  # legitimate clients in turn under one attack on one server
REFERENCE_ROUNDS = 5               # legitimate clients with no attack
CLIENT_SECONDS = 30                # curl gives up on an answer after this long
PLACE_BOUND_SECONDS = 15           # how long a new client may wait for a place before its 503
ATTACKER = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "tests", "stress",
                        "slow_attack.py")


def legitimate_get(port):
    """A plain GET of /debug/pprof/cmdline by curl on a fresh connection,
    without retrying; returns (the status, or None when no answer came, and
    the seconds until the first byte of the answer, or until curl gave up)."""
    out = subprocess.run(["curl", "-s", "-m", str(CLIENT_SECONDS), "-o", "/dev/null", "-w",
                          "%{http_code} %{time_starttransfer} %{time_total}",
                          f"http://127.0.0.1:{port}/debug/pprof/cmdline"],
                         capture_output=True, text=True).stdout.split()
    status, first_byte, total = int(out[0]), float(out[1]), float(out[2])
    return (status, first_byte) if status else (None, total)


def open_file_limit(pid):
    """The soft descriptor limit of process pid."""
    with open(f"/proc/{pid}/limits") as f:
        for line in f:
            if line.startswith("Max open files"):
                return int(line.split()[3])
    die(f"no descriptor limit in /proc/{pid}/limits")


def open_sockets(pid):
    """How many sockets process pid has open."""
    count = 0
    for fd in os.listdir(f"/proc/{pid}/fd"):
        try:
            count += os.readlink(f"/proc/{pid}/fd/{fd}").startswith("socket:")
        except OSError:  # closed since the listing
            pass
    return count


def attacked_server(program, limit, mode, count, rounds):
    """Serves program's endpoint at the descriptor limit (None: this run's
    own), opens count attacking connections of mode (none when mode is
    None) from tests/stress/slow_attack.py, a process of its own with the
    descriptors it needs, and times rounds legitimate clients one after
    another while the attack goes on. Returns ([(status, seconds)], the
    server's limit, its open sockets as the clients began, the attacker's
    closing line or "")."""
    port = free_port()
    server = subprocess.Popen(
        [program, "sleep", "--profiler-http", "--profiler-endpoint", f"127.0.0.1:{port}"],
        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, stdin=subprocess.DEVNULL,
        preexec_fn=None if limit is None else lambda: resource.setrlimit(resource.RLIMIT_NOFILE, (limit, limit)))
    attacker, summary = None, ""
    try:
        if not wait_for_port(port, server):
            die(f"{program} sleep --profiler-http did not listen")
        server_limit = open_file_limit(server.pid)
        if mode:
            attacker = subprocess.Popen([sys.executable, ATTACKER, mode, str(port), "3600", str(count)],
                                        stdout=subprocess.PIPE, stdin=subprocess.DEVNULL, text=True)
            ready, _, _ = select.select([attacker.stdout], [], [], 120)
            if not ready or "open" not in attacker.stdout.readline():
                die(f"slow_attack.py {mode} did not open its {count} connections")
            time.sleep(1)  # the server takes them in
        sockets = open_sockets(server.pid)
        answers = []
        for _ in range(rounds):
            answers.append(legitimate_get(port) if server.poll() is None else (None, 0.0))
        if attacker:
            attacker.send_signal(signal.SIGTERM)
            summary = attacker.communicate(timeout=60)[0].strip()
        return answers, server_limit, sockets, summary
    finally:
        if attacker and attacker.poll() is None:
            attacker.kill()
            attacker.wait()
        end(server)


def http_under_attack(build, report):
    """The time to the first answer of a legitimate client of basic's
    profiling endpoint, with no attack and under the two slow-client
    attacks: one-byte clients on all 16 places of a small descriptor
    limit, and more pipeliners that never read than the places of the
    default limit; the baseline's basic in turns with the current one."""
    programs = {"": f"{build}/examples/signals/basic"}
    if report.baseline:
        programs["baseline "] = report.baseline.basic
    cases = [  # label, the server's descriptor limit (None: this run's own), attack, attackers, rounds
        ("no attack", None, None, 0, REFERENCE_ROUNDS),
        ("16 clients that each sent one byte `G`, server at `ulimit -n 64` (16 places)", 64, "onebyte", 16,
         ATTACK_ROUNDS),
        ("1,030 clients that pipeline thread dumps and never read, server at this run's descriptor limit",
         None, "pipeline", 1030, ATTACK_ROUNDS),
    ]
    rows, verdicts = [], {}
    for label, limit, mode, count, rounds in cases:
        for who, program in programs.items():
            answers, server_limit, sockets, summary = attacked_server(program, limit, mode, count, rounds)
            served = [s for status, s in answers if status == 200]
            statuses = ", ".join(str(status or "none") for status, _ in answers)
            seconds = [s for _, s in answers]
            slowest = max(seconds)
            held = re.search(r"(\d+) attacking connections ended by the server, the longest held ([0-9.]+) s", summary)
            rows.append([label, f"{who}basic", f"{server_limit:,}", f"{sockets:,}",
                         f"{len(served)} of {len(answers)} ({statuses})", fmt_time(median(seconds) * 1e9),
                         f"{fmt_time(min(seconds) * 1e9)} – {fmt_time(slowest * 1e9)}",
                         f"{int(held.group(1)):,}, {held.group(2)} s" if held else "–"])
            verdicts[(mode, who)] = (len(served) == len(answers) and slowest < PLACE_BOUND_SECONDS,
                                     f"{len(served)} of {len(answers)} with 200, the slowest {fmt_time(slowest * 1e9)}")
    text = ("A legitimate client, curl on a fresh connection with no retry, GETs `/debug/pprof/cmdline` of "
            "`basic sleep --profiler-http`; the figure is curl's time to the first byte of the answer "
            f"(`time_starttransfer`), or to its giving up after {CLIENT_SECONDS} s when no answer came. Each case "
            "has a server of its own for each program, the attack from `tests/stress/slow_attack.py` (the stress "
            "run's), which keeps its connections open and opens a new one whenever the server ends one; once all "
            f"are open and one more second has passed, {ATTACK_ROUNDS} legitimate clients ({REFERENCE_ROUNDS} "
            "with no attack) come one after another, so that each meets the attack at another moment. Only the "
            "server's descriptor limit is set (a quarter of it are its places, 16 to 1,024); the attacker raises "
            "its own to the hard limit. The server's sockets are those it had open as the legitimate clients "
            "began (the listener and the connections it took in); the last column is how many attacking "
            "connections the server ended while the clients were timed, and the longest any was held before it.\n\n")
    text += table(["case", "program", "server's descriptor limit", "server's sockets", "answered 200", "median", "range",
                   "attackers ended, longest held"], rows)
    report.section("HTTP under attack", text)
    for mode, what in (("onebyte", "16 one-byte clients at `ulimit -n 64`"),
                       ("pipeline", "1,030 pipeliners that never read")):
        met, figure = verdicts[(mode, "")]
        before = verdicts.get((mode, "baseline "), (None, None))[1]
        report.goal(f"a new client under {what} answered 200 within the {PLACE_BOUND_SECONDS} s place bound, "
                    "every round", figure, f"all, < {PLACE_BOUND_SECONDS} s", met, before)


def text_range(pid, program):
    """The start and end of program's code as process pid maps it."""
    path = os.path.realpath(program)
    with open(f"/proc/{pid}/maps") as f:
        for line in f:
            cells = line.split()
            if len(cells) >= 6 and cells[1].startswith("r-x") and cells[5] == path:
                begin, end = (int(x, 16) for x in cells[0].split("-"))
                return begin, end
    die(f"no code of {program} in the maps of {pid}")


def post(url, body):
    """POSTs body; returns (seconds until the whole answer, the answer)."""
    start = time.perf_counter()
    with urllib.request.urlopen(urllib.request.Request(url, data=body), timeout=600) as r:
        answer = r.read()
    return time.perf_counter() - start, answer


def served_profiles(build, report):
    programs = {"": f"{build}/examples/signals/basic"}  # by the prefix of their columns
    if report.baseline:
        programs["baseline "] = report.baseline.basic
    sizes = (1_000, 100_000)
    seconds = {(who, n): [] for who in programs for n in sizes}
    named = {}
    processes, servers = [], {}  # servers: who: (URL, begin, end of its code)
    try:
        for who, program in programs.items():
            port = free_port()
            basic = spawn_quiet([program, "sleep", "--profiler-http", "--profiler-endpoint", f"127.0.0.1:{port}"])
            processes.append(basic)
            if not wait_for_port(port, basic):
                die(f"{who}basic sleep --profiler-http did not listen")
            begin, end_ = text_range(basic.pid, program)
            url = f"http://127.0.0.1:{port}/debug/pprof/symbol"
            post(url, b"0x%x" % begin)  # loads libdw before the timing
            servers[who] = url, begin, end_
        for _ in range(HTTP_ROUNDS):
            for who, (url, begin, end_) in servers.items():
                for n in sizes:
                    body = "+".join(f"0x{begin + (end_ - begin) * i // n:x}" for i in range(n)).encode()
                    took, answer = post(url, body)
                    seconds[(who, n)].append(took)
                    named[(who, n)] = answer.count(b"\n") - 1  # after the line "num_symbols: 1"
    finally:
        for basic in processes:
            end(basic)
    rows = [[f"{n:,}"] + [cell for who in programs
                          for cell in (f"{named[(who, n)]:,}", fig([t * 1000 for t in seconds[(who, n)]]))]
            for n in sizes]
    text = (f"A POST to `/debug/pprof/symbol` of a running `basic sleep --profiler-http` with N addresses spread "
            f"evenly over basic's code, {HTTP_ROUNDS} round(s), timed from the request to the whole answer with "
            "libdw loaded beforehand")
    if report.baseline:
        text += "; the baseline's basic, over its own code, in the same rounds, in turns"
    text += ":\n\n"
    text += table(["addresses"] + [h for who in programs for h in (f"{who}named", f"{who}ms")], rows)

    profile_seconds = 5 if QUICK else 30
    probe = 5_000_000
    probe_ms = min(run_workload([f"{build}/bench/cpu_workload", "work", "--records", str(probe)])[2]
                   for _ in range(2))
    records = int(probe * (profile_seconds + 3) * 1000 / probe_ms)
    port = free_port()
    busy = subprocess.Popen([f"{build}/bench/cpu_workload", "work", "--records", str(records), "--hold",
                             "--profiler-http", "--profiler-endpoint", f"127.0.0.1:{port}"],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, stdin=subprocess.PIPE)
    try:
        if not wait_for_port(port, busy):
            die("cpu_workload --profiler-http did not listen")
        start = time.perf_counter()
        with urllib.request.urlopen(f"http://127.0.0.1:{port}/debug/pprof/profile?seconds={profile_seconds}",
                                    timeout=600) as r:
            size = len(r.read())
        after = time.perf_counter() - start - profile_seconds
    finally:
        busy.stdin.close()
        busy.wait()
    text += (f"\nA {profile_seconds} s CPU profile (`/debug/pprof/profile?seconds={profile_seconds}`) of "
             "`bench/cpu_workload`, busy throughout, named and encoded in the process once the period is over: "
             f"answered {after * 1000:,.0f} ms after the period, {size:,} bytes.\n")
    report.section("Profiles served", text)


# ---------------------------------------------------------------- the file

NAMING_ROUNDS = 1 if QUICK else 3
NAMING_LATER = 20 if QUICK else 100  # later goroutine profiles timed


def sampler_figures(build, report):
    """The CPU sampler's truth and cost, measured by bench/cpu_sampler.py on
    the known-shares program: the share of the CPU time the profile holds,
    every function's error against its known share, the freeze runs beside
    the loader (these three on the baseline's build of the same program too,
    in turns), the overhead at 100 Hz on 16 threads and the memory."""
    if QUICK:
        cpu_sampler.FREEZE_RUNS, cpu_sampler.BASELINE_FREEZE_RUNS = 5, 3
        cpu_sampler.OVERHEAD_PAIRS, cpu_sampler.REPEATS = 3, 1
    programs = {"": f"{build}/bench/cpu_shares"}
    baseline = report.baseline
    if baseline and baseline.shares:
        programs["baseline"] = baseline.shares
    compared, goals = cpu_sampler.measure(programs, ("held", "shares", "freeze"))
    current_only, more_goals = cpu_sampler.measure({"": programs[""]}, ("overhead", "memory"))
    text = ("Measured by `bench/cpu_sampler.py` (its docstring says how), on `tests/cpu_shares.cpp` built in the "
            "bench build")
    if "baseline" in programs:
        text += (" and on the baseline's libraries (its CPU profile as that revision makes it: `--profiler-cpu`, "
                 "the profile's start and stop and `/debug/pprof/profile` only, the program's labels left out), "
                 "the two in turns, run by run, for the held, shares and freeze parts")
    elif baseline:
        text += f". No baseline figures: {baseline.missing}"
    # Its own headings sit one level below this section's.
    text += ".\n\n" + re.sub(r"^## ", "### ", compared + "\n" + current_only, flags=re.M)
    report.section("CPU sampler", text)
    for g in goals + more_goals:
        figure, met = g.figures[""]
        report.goal(g.what, figure, g.target, met, g.figures["baseline"][0] if "baseline" in g.figures else None)


EXIT_ROUNDS = 3 if QUICK else 10


def exit_run(argv, interrupt_after=None):
    """Runs argv to its end under GNU time, sent SIGINT interrupt_after
    seconds in when given; returns (wall seconds, peak resident KiB). The
    peak is ru_maxrss from wait4 as time reports it: reaped by this script,
    the program would be charged the pages of the interpreter it was forked
    from, which its exec counts as its own (time ignores the SIGINT)."""
    with tempfile.NamedTemporaryFile(mode="r", suffix=".time") as peak:
        start = time.perf_counter()
        p = subprocess.Popen(["/usr/bin/time", "-f", "%M", "-o", peak.name] + argv, stdout=subprocess.DEVNULL,
                             stderr=subprocess.DEVNULL, stdin=subprocess.DEVNULL, start_new_session=True)
        if interrupt_after is not None:
            time.sleep(interrupt_after)
            os.killpg(p.pid, signal.SIGINT)
        status = p.wait()
        wall = time.perf_counter() - start
        if status != 0:
            die(f"{argv} failed with status {status}")
        return wall, int(peak.read().split()[-1])


def profile_exit_cost(build, report):
    """What --profiler-cpu adds to a short run, most of it at exit, where
    the profile is named and written: a 0.3 s basic sleep and the
    many-functions program, whose samples fall all over one source file of
    20,000 functions; wall time and peak resident memory against the same
    run without the profile, current and baseline in the same rounds."""
    # who: (argv without the profile, seconds before its SIGINT or None)
    programs = {"basic": ([f"{build}/examples/signals/basic", "sleep", "--duration", "300ms"], 0.15),
                "many": ([f"{build}/bench/many_functions", "work", "--for", "300ms"], None)}
    baseline = report.baseline
    if baseline:
        programs["baseline basic"] = ([baseline.basic] + programs["basic"][0][1:], 0.15)
        if baseline.many_functions:
            programs["baseline many"] = ([baseline.many_functions] + programs["many"][0][1:], None)
    runs = {(who, profiled): [] for who in programs for profiled in (False, True)}
    with tempfile.TemporaryDirectory() as work:
        profile = os.path.join(work, "cpu.prof")
        for argv, after in programs.values():  # the files naming reads into the page cache
            exit_run(argv + ["--profiler-cpu", profile], after)
        for _ in range(EXIT_ROUNDS):
            for who, (argv, after) in programs.items():
                runs[(who, False)].append(exit_run(argv, after))
                open(profile, "w").close()  # emptied, so that the check below sees this run's profile
                runs[(who, True)].append(exit_run(argv + ["--profiler-cpu", profile], after))
                if os.path.getsize(profile) == 0:
                    die(f"the CPU profile file of {argv[0]} is empty")

    def added(who, index):  # the median of the rounds' differences, profiled less unprofiled
        return median([p[index] - q[index] for p, q in zip(runs[(who, True)], runs[(who, False)])])

    names = {"basic": "`basic sleep --duration 300ms`, SIGINT at 0.15 s", "many": "`many_functions work --for 300ms`"}
    rows = []
    for who in programs:
        plain, profiled = runs[(who, False)], runs[(who, True)]
        name = ("baseline " if who.startswith("baseline ") else "") + names[who.removeprefix("baseline ")]
        rows.append([name, fig([w * 1000 for w, _ in plain]), fig([w * 1000 for w, _ in profiled]),
                     f"{added(who, 0) * 1000:+.1f}", fig([m / 1024 for _, m in plain]),
                     fig([m / 1024 for _, m in profiled]), f"{added(who, 1) / 1024:+.1f}"])
    text = (f"{EXIT_ROUNDS} rounds after one warm-up run of each (so that the files naming reads are in the page "
            "cache); in each round every program runs without and with `--profiler-cpu <file>`, in turns. Wall "
            "time from the start to the reaped exit; peak resident memory is `ru_maxrss` from `wait4`, as GNU `time` "
            "reports it for the program it starts (reaped here, it would hold the forked harness's pages). What the "
            "profile adds is the median of the rounds' differences. `basic sleep --duration 300ms` is sent "
            "SIGINT 0.15 s in and ends at its next check, 0.3 s in; `bench/many_functions` calls each of the "
            "20,000 functions of one generated source file (bench/many_functions.py) in turn for 0.3 s, so that "
            "the profile's samples fall all over that one unit.")
    if baseline and not baseline.many_functions:
        text += f" No baseline many-functions figures: {baseline.missing}."
    text += "\n\n"
    text += table(["run", "without, ms", "with, ms", "ms added", "without, MiB", "with, MiB", "MiB added"], rows)
    report.section("CPU profile exit cost", text)

    def before(who, index, scale, unit):
        who = "baseline " + who
        return f"{added(who, index) * scale:+.1f} {unit}" if who in programs else None

    report.goal("`--profiler-cpu` exit cost, 0.3 s `basic sleep`", f"{added('basic', 0) * 1000:+.1f} ms", "≤ 20 ms",
                added("basic", 0) <= 0.020, before("basic", 0, 1000, "ms"))
    report.goal("`--profiler-cpu` exit cost, 20,000 functions in one file", f"{added('many', 0) * 1000:+.1f} ms",
                "≤ 60 ms", added("many", 0) <= 0.060, before("many", 0, 1000, "ms"))
    report.goal("`--profiler-cpu` peak memory added, 20,000 functions in one file",
                f"{added('many', 1) / 1024:+.1f} MiB", "≤ 24 MiB", added("many", 1) <= 24 * 1024,
                before("many", 1, 1 / 1024, "MiB"))


def stripped_copy(program, directory):
    """A copy of program without its debug information (objcopy
    --strip-debug), as directory/basic: a Release build of it."""
    os.makedirs(directory, exist_ok=True)
    copy = os.path.join(directory, os.path.basename(program))
    done = subprocess.run(["objcopy", "--strip-debug", program, copy], capture_output=True, text=True)
    if done.returncode != 0:
        die(f"objcopy --strip-debug {program}: {done.stderr.strip()}")
    return copy


def naming_figures(build, report):
    """What naming functions keeps: an idle basic sleep --profiler-http before
    and after a goroutine, threadcreate, heap, 1 s CPU profile and thread
    dump; then the CPU time of each later goroutine profile; for basic with
    its debug information and for a copy without it (Release)."""
    basic = f"{build}/examples/signals/basic"
    programs = {"": basic, "Release ": stripped_copy(basic, f"{build}/bench/release")}
    if report.baseline:
        programs["baseline "] = report.baseline.basic
        programs["baseline Release "] = stripped_copy(report.baseline.basic, f"{build}/baseline/release")
    grown = {who: [] for who in programs}
    later = {who: [] for who in programs}
    held = {who: [] for who in programs}
    first = ["goroutine", "threadcreate", "heap", "profile?seconds=1", "goroutine?debug=2"]
    for _ in range(NAMING_ROUNDS):
        for who, program in programs.items():
            port = free_port()
            basic = spawn_quiet([program, "sleep", "--profiler-http", "--profiler-endpoint", f"127.0.0.1:{port}"])
            try:
                if not wait_for_port(port, basic):
                    die(f"{who}basic sleep --profiler-http did not listen")
                time.sleep(0.3)
                before, fds = rss_kib(basic.pid), len(os.listdir(f"/proc/{basic.pid}/fd"))
                for path in first:
                    urllib.request.urlopen(f"http://127.0.0.1:{port}/debug/pprof/{path}", timeout=60).read()
                time.sleep(0.3)
                grown[who].append((rss_kib(basic.pid) - before) / 1024)
                held[who].append(len(os.listdir(f"/proc/{basic.pid}/fd")) - fds)
                cpu = cpu_ns(basic.pid)
                for _ in range(NAMING_LATER):
                    urllib.request.urlopen(f"http://127.0.0.1:{port}/debug/pprof/goroutine", timeout=60).read()
                later[who].append((cpu_ns(basic.pid) - cpu) / NAMING_LATER / 1e6)
            finally:
                basic.kill()
                basic.wait()
    rows = [[f"{who.replace('Release ', '')}basic{', Release' if 'Release' in who else ', with debug information'}",
             f"{median(grown[who]):+.1f}", f"{median(held[who]):+d}", f"{median(later[who]):.2f}"]
            for who in programs]
    text = (f"{NAMING_ROUNDS} rounds, the programs in turns. `basic sleep --profiler-http`, idle; its "
            "resident memory (`VmRSS`) and descriptors are read before and 0.3 s after a goroutine, threadcreate, "
            "heap, 1 s CPU profile and thread dump (`goroutine?debug=2`) in turn; then the CPU time its threads "
            f"take for each of {NAMING_LATER} more goroutine profiles. \"With debug information\" is the bench "
            "build's basic (`-O3 -g`, as RelWithDebInfo); \"Release\" is a copy of it made with `objcopy "
            "--strip-debug`: the same code, its symbol table kept, no debug information found for it.\n\n")
    text += table(["program", "MiB more after the profiles", "descriptors more", "ms of CPU per later goroutine profile"],
                  rows)
    report.section("Naming functions", text)
    report.goal("resident memory naming adds to an idle `basic sleep` after five profiles",
                f"{median(grown['']):.1f} MiB", "≤ 16 MiB", median(grown[""]) <= 16,
                f"{median(grown['baseline ']):.1f} MiB" if "baseline " in grown else None)
    report.goal("CPU time of a later goroutine profile", f"{median(later['']):.2f} ms", "≤ 2 ms",
                median(later[""]) <= 2, f"{median(later['baseline ']):.2f} ms" if "baseline " in later else None)


PERF_EVENT_OPEN = {"x86_64": 298, "aarch64": 241}  # the system call's number by architecture


def hardware_counters():
    """Whether this process can count CPU cycles: perf_event_open of the
    hardware CPU-cycles counter, user space only, as perf stat -e cycles
    opens it; the answer, or "none" with the kernel's reason."""
    number = PERF_EVENT_OPEN.get(platform.machine())
    if number is None:
        return f"unknown (no perf_event_open number known for {platform.machine()})"
    # struct perf_event_attr in its first, 64-byte form: type PERF_TYPE_HARDWARE (0), size,
    # config PERF_COUNT_HW_CPU_CYCLES (0), and at byte 40 the flags disabled, exclude_kernel, exclude_hv.
    attr = bytearray(64)
    struct.pack_into("=IIQ", attr, 0, 0, len(attr), 0)
    struct.pack_into("=Q", attr, 40, 1 | 1 << 5 | 1 << 6)
    libc = ctypes.CDLL(None, use_errno=True)
    buffer = ctypes.create_string_buffer(bytes(attr), len(attr))
    fd = libc.syscall(ctypes.c_long(number), buffer, ctypes.c_long(0), ctypes.c_long(-1), ctypes.c_long(-1),
                      ctypes.c_ulong(0))
    if fd < 0:
        return f"none (perf_event_open of the CPU-cycles counter: {os.strerror(ctypes.get_errno())})"
    os.close(fd)
    return "available (perf_event_open of the CPU-cycles counter succeeds)"


def jiffies():
    """The kernel's tick counter as /proc/timer_list shows it; None when unreadable."""
    try:
        with open("/proc/timer_list") as f:
            for line in f:
                if line.startswith("jiffies:"):
                    return int(line.split()[1])
    except (OSError, ValueError):
        pass
    return None


def kernel_tick():
    """The kernel's timer tick: CONFIG_HZ from the kernel's configuration
    when it is on the machine, else the ticks counted over a second; the
    figure with where it came from."""
    release = platform.release()
    for path, opener in ((f"/boot/config-{release}", open), ("/proc/config.gz", gzip.open)):
        try:
            with opener(path, "rt") as f:
                for line in f:
                    if line.startswith("CONFIG_HZ="):
                        return f"{int(line.split('=')[1])} Hz (`CONFIG_HZ` in {path})"
        except (OSError, ValueError):
            continue
    first, start = jiffies(), time.monotonic()
    if first is None:
        return "unknown (no kernel configuration, no readable /proc/timer_list)"
    time.sleep(1)
    ticks, seconds = jiffies() - first, time.monotonic() - start
    return f"{ticks / seconds:.0f} Hz (measured: the jiffies of /proc/timer_list over {seconds:.2f} s)"


def machine():
    model = "unknown"
    with open("/proc/cpuinfo") as f:
        for line in f:
            if line.startswith("model name"):
                model = line.split(":", 1)[1].strip()
                break
    commit = subprocess.run(["git", "describe", "--always", "--dirty"], capture_output=True, text=True).stdout.strip()
    online, usable = os.cpu_count(), len(os.sched_getaffinity(0))
    cores = f"{online}" + ("" if usable == online else f", of which this run may use {usable} (its CPU affinity)")
    return {"cores": cores, "cpu": model, "kernel": platform.release(), "tick": kernel_tick(),
            "counters": hardware_counters(), "commit": commit or "unknown"}


METHOD = """\
- Built by `make bench`: `-O3 -DNDEBUG -g` (Release with debug information, so that the profiles and symbol
  lookups meet real DWARF), benchmarks and peers only in this build (`CLIFRAME_BENCH=ON`).
- Peers (bench/peers/, Debian packages): CLI11 (`libcli11-dev`) declaring basic's command line; a C++ program
  that writes the version line with one `fwrite` (the start-up floor); spdlog (`libspdlog-dev`) file and
  standard-error sinks; raw `write(2)`; an epoll HTTP server answering the same bytes.
- Every figure compared with another was measured in the same run, in turns: whole processes in alternating
  rounds, Google Benchmark repetitions randomly interleaved (`--benchmark_enable_random_interleaving`).
  Figures are the median over repetitions; "±" is half the range (max − min) over the median.
- Growth: the exponent k of time ∝ size^k between each pair of neighbouring sizes; a series grows no faster
  than linearly when its largest k is at most {linear}.
- Logging against raw `write(2)` is measured two ways, and the goal takes the in-process figure. Google
  Benchmark times the loop of records alone, its repetitions interleaved at random with raw `write(2)`'s in
  one process, so both meet the same heap, file and machine and the ratio holds nothing but the cost per
  record, which is what the goal is about. Whole processes, one per run in turns, add what surrounds the loop
  (start-up, the logger's set-up, exit) and whatever the machine did between two processes: by wall time their
  ratio swings with other work on the machine (its range over the rounds is shown), so it cannot carry a goal
  on a shared machine; by CPU time it is the check that the harness adds nothing, and it should agree with the
  in-process figure.
- Google Benchmark is Debian's `libbenchmark` 1.7.1, whose library reports itself built as DEBUG; the timed
  loops are this suite's own, compiled with -O3.
"""

BASELINE_METHOD = """\
- The baseline (BENCH_BASELINE) is that revision's files from `git archive`, built with the same options by
  bench/baseline_build.py: its basic, and this tree's bench/cpu_workload.cpp, tests/cpu_shares.cpp and
  many-functions program on its libraries. Its programs ran in the same rounds as the current ones, in turns;
  a goal's "before" is its figure by the same rule, and the verdict is the current figure's.
"""


def write_file(path, report, info, started, seconds):
    quick = " (BENCH_QUICK: shortened runs, not for the record)" if QUICK else ""
    baseline_rows, goals = [], table(["goal", "figure", "target", ""], [g[:2] + g[3:] for g in report.goals])
    if report.baseline:
        b = report.baseline
        baseline_rows = [["baseline (BENCH_BASELINE)", f"`{b.short}` {b.subject}"]]
        goals = table(["goal", "figure", "before (baseline)", "target", ""], report.goals)
    if os.environ.get("BENCH_ONLY"):
        quick += f" (BENCH_ONLY={os.environ['BENCH_ONLY']}: some parts only, not for the record)"
    lines = [
        "# Benchmarks\n",
        f"Written by `make bench` (bench/run_suite.py) on {started} in {seconds / 60:.1f} minutes{quick}; "
        "regenerate it, never edit it by hand.\n",
        "## Machine\n",
        table(["", ""], [["cores", info["cores"]], ["CPU", info["cpu"]], ["kernel", info["kernel"]],
                         ["kernel timer tick", info["tick"]], ["hardware performance counters", info["counters"]],
                         ["commit", f"`{info['commit']}`"]] + baseline_rows),
        "Load average (1, 5, 15 min) as each part began; other work on the machine shows here:\n",
        table(["part", "load"], report.loads),
        "## Method\n",
        METHOD.format(linear=LINEAR) + (BASELINE_METHOD if report.baseline else ""),
        "## Goals\n",
        goals,
    ]
    lines += report.sections
    with open(path, "w") as f:
        f.write("\n".join(lines))


def main():
    if len(sys.argv) != 3:
        die("usage: run_suite.py <build directory> <output file>")
    build, output = os.path.abspath(sys.argv[1]), sys.argv[2]
    started = datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%d %H:%M UTC")
    t0 = time.monotonic()
    rev = os.environ.get("BENCH_BASELINE", "").strip()
    baseline = None
    if rev:
        print(f"run_suite: building the baseline {rev}", file=sys.stderr, flush=True)
        try:
            baseline = baseline_build.build(rev, build)
        except baseline_build.BaselineError as e:
            die(f"BENCH_BASELINE={rev}: {e}")
    report = Report(baseline)
    parts = [("start-up", startups), ("start-up, perf stat", perf_stats), ("idle memory", idle),
             ("parser", parser_figures), ("parse growth", parse_growth),
             ("logging", logging_figures), ("logging, whole processes", logging_whole_processes), ("locks", mutex_figures),
             ("profiling", prof_figures), ("memory given back", memory_return), ("CPU profile overhead", profile_overhead),
             ("heap sampler", heap_sampler), ("CPU sampler", sampler_figures), ("CPU profile exit cost", profile_exit_cost),
             ("HTTP", http_figures), ("HTTP under attack", http_under_attack),
             ("profiles served over HTTP", served_profiles), ("naming functions", naming_figures)]
    only = [w.strip() for w in os.environ.get("BENCH_ONLY", "").split(",") if w.strip()]
    for label, part in parts:
        if only and not any(w in label for w in only):
            continue
        print(f"run_suite: {label}", file=sys.stderr, flush=True)
        report.load(label)
        part(build, report)
    report.load("end")
    write_file(output, report, machine(), started, time.monotonic() - t0)
    missed = sum(1 for g in report.goals if g[-1] != "met")
    print(f"run_suite: wrote {output}: {len(report.goals) - missed} goals met, {missed} missed", file=sys.stderr)


if __name__ == "__main__":
    main()
