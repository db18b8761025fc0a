"""Builds an older revision of the tree beside the bench build, so that
bench/run_suite.py measures it in the same run as the current one
(BENCH_BASELINE=<git rev>).

The revision's files (`git archive` of this repository) go fresh into
<build>/baseline/src. bench/baseline/CMakeLists.txt builds its program
basic and, against its libraries, this tree's programs for the whole-process
benchmarks (bench/cpu_workload.cpp, tests/cpu_shares.cpp and the
many-functions program); a revision that cannot build one of them still
gives the others and basic, and one that cannot be built as a subdirectory
is configured on its own for basic alone.
The build directories are kept while the revision stays the same; cmake
--build takes its parallelism from CMAKE_BUILD_PARALLEL_LEVEL, which make
bench sets to JOBS.
"""

import os
import shutil
import subprocess
from dataclasses import dataclass

BENCH = os.path.dirname(os.path.abspath(__file__))
REPOSITORY = os.path.dirname(BENCH)
# As make bench configures the current tree, without the benchmarks and tests.
OPTIONS = ["-Wno-dev", "-DCMAKE_BUILD_TYPE=Release", "-DCMAKE_CXX_FLAGS_RELEASE=-O3 -DNDEBUG -g",
           "-DCLIFRAME_TESTS=OFF", "-DCLIFRAME_BENCH=OFF"]


class BaselineError(Exception):
    pass


@dataclass
class Baseline:
    short: str          # abbreviated commit hash
    subject: str        # its subject line
    basic: str          # its program basic
    workload: str       # this tree's CPU workload on its libraries, or None
    note: str           # why there is no workload, or ""
    shares: str = None          # this tree's known-shares program on its libraries, or None
    many_functions: str = None  # this tree's many-functions program on its libraries, or None
    missing: str = ""           # which of those two it could not build and where it says why, or ""


def git(*args):
    done = subprocess.run(["git", "-C", REPOSITORY, *args], capture_output=True, text=True)
    if done.returncode != 0:
        raise BaselineError(f"git {' '.join(args)}: {done.stderr.strip()}")
    return done.stdout.strip()


def extract(commit, src):
    """Writes the files of commit into a fresh directory src."""
    shutil.rmtree(src, ignore_errors=True)
    os.makedirs(src)
    archive = subprocess.Popen(["git", "-C", REPOSITORY, "archive", commit], stdout=subprocess.PIPE)
    untar = subprocess.run(["tar", "-x", "-C", src], stdin=archive.stdout)
    archive.stdout.close()
    if archive.wait() != 0 or untar.returncode != 0:
        raise BaselineError(f"git archive {commit} could not be extracted into {src}")


def logged(argv, log):
    """Runs argv with its output added to the file log; whether it succeeded."""
    with open(log, "a") as f:
        f.write(f"$ {' '.join(argv)}\n")
        f.flush()
        return subprocess.run(argv, stdout=f, stderr=subprocess.STDOUT).returncode == 0


def cmake_build(source, binary, target, log, options=()):
    """Configures source into binary and builds target; whether both worked."""
    return (logged(["cmake", "-S", source, "-B", binary, *OPTIONS, *options], log)
            and logged(["cmake", "--build", binary, "--target", target], log))


def build(rev, build_dir):
    """Builds rev's basic and the workload on its libraries under build_dir/baseline."""
    try:
        commit = git("rev-parse", "--verify", "--quiet", f"{rev}^{{commit}}")
    except BaselineError:
        raise BaselineError(f"no commit {rev} in {REPOSITORY}") from None
    root = os.path.join(build_dir, "baseline")
    stamp = os.path.join(root, "commit")
    if not os.path.exists(stamp) or open(stamp).read() != commit:
        shutil.rmtree(root, ignore_errors=True)
        os.makedirs(root)
        with open(stamp, "w") as f:
            f.write(commit)
    src = os.path.join(root, "src")
    extract(commit, src)
    log = os.path.join(root, "build.log")
    open(log, "w").close()
    inside = log.startswith(REPOSITORY + os.sep)
    shown = os.path.relpath(log, REPOSITORY) if inside else log  # the log as the notes name it
    beside = os.path.join(root, "build")
    extras = {}  # the programs of this tree it built: target: path
    if cmake_build(os.path.join(BENCH, "baseline"), beside, "basic", log, [f"-DBASELINE_SOURCE={src}"]):
        basic = os.path.join(beside, "cliframe", "examples", "signals", "basic")
        workload, note = os.path.join(beside, "cpu_workload"), ""
        if not logged(["cmake", "--build", beside, "--target", "cpu_workload"], log):
            workload, note = None, f"the baseline could not build this tree's bench/cpu_workload.cpp ({shown} says why)"
        for target, name in (("sampler_workload", "cpu_shares"), ("many_functions", "many_functions")):
            if logged(["cmake", "--build", beside, "--target", target], log):
                extras[target] = os.path.join(beside, name)
    else:
        own = os.path.join(root, "own")
        if not cmake_build(src, own, "basic", log):
            raise BaselineError(f"{rev}: basic could not be built ({shown} says why)")
        basic = os.path.join(own, "examples", "signals", "basic")
        workload, note = None, f"the baseline builds only on its own, without this tree's workload ({shown} says why)"
    lacking = [t for t in ("sampler_workload", "many_functions") if t not in extras]
    missing = f"the baseline could not build {' and '.join(lacking)} ({shown} says why)" if lacking else ""
    return Baseline(git("rev-parse", "--short", commit), git("log", "-1", "--format=%s", commit),
                    basic, workload, note, extras.get("sampler_workload"), extras.get("many_functions"), missing)
