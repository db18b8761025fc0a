#!/usr/bin/env bash
# Every stress script against one build:
#   run.sh <build directory>
# STRESS_SCALE scales the counts and durations (1 is the full run; CI runs
# 0.2). Each script prints its figures and a PASS or FAILED line.
set -u
build=$1
here=$(dirname "$0")
basic=$build/examples/signals/basic
profiled=$build/tests/profiled
status=0
for script in signal_storm http_load fault_loops slow_clients; do
  echo "== $script"
  SECONDS=0
  bash "$here/$script.sh" "$basic" || status=1
  echo "   ($SECONDS s)"
done
echo "== profiling_while_logging"
SECONDS=0
bash "$here/profiling_while_logging.sh" "$profiled" || status=1
echo "   ($SECONDS s)"
exit $status
