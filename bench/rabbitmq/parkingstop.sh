#!/usr/bin/env bash
# The time a SIGTERM takes to end the program against the number of its parking queues: for each count given (10,
# 100 and 1000 by default), the e2e case of tests/e2e/parkingstop_test.cpp parks one record per paused tag, waits
# until every parking queue is declared and holds its record (at the pace of 5 declarations a second), sends SIGTERM
# and reports when the program ended, and whether every record was still on the broker.
#   bench/rabbitmq/parkingstop.sh [BUILD [COUNT...]]
# BUILD is the build directory holding the test binary (build/test); KESTROM_E2E_PROGRAM names another build of the
# program to measure (an older one, say) and KESTROM_PARKING_BOUND the seconds it is given to end (25).
set -euo pipefail
build=${1:-build/test}
shift || true
counts=("$@")
[ ${#counts[@]} -gt 0 ] || counts=(10 100 1000)
binary="$build/tests/e2e/e2e_parkingstop_test"
[ -x "$binary" ] || { echo "no $binary: build the target e2e_parkingstop_test" >&2; exit 2; }
for count in "${counts[@]}"; do
    KESTROM_PARKING_QUEUES=$count KESTROM_PARKING_ALL=1 "$binary" 2>&1 | grep -E '^\[parking stop\]|FAILED|^\[  PASSED' || true
done
