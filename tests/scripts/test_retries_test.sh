#!/usr/bin/env bash
# The test command's list of the tests that passed only on their retry
# (scripts/test-retries.sh, as scripts/dev.sh test uses it), over a ctest
# that tells a run as ctest does: the list is printed at the run's end
# when the run goes red as much as when it stays green, and it names the
# tests that failed and then passed, never one that failed twice nor one
# that passed at once.
#
#   test_retries_test.sh SOURCE_DIR
set -uo pipefail

source_dir="$1"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
# shellcheck source=tests/scripts/checks.sh
. "$(dirname "$0")/checks.sh"

# A ctest that prints a run of four tests, each failed one run again, and
# ends with the status given in CTEST_STATUS.
mkdir -p "$scratch/bin"
cat > "$scratch/bin/ctest" <<'STUB'
#!/usr/bin/env bash
cat <<'RUN'
      Start  1: Steady.Passes
 1/4 Test  #1: Steady.Passes ....................   Passed    0.10 sec
      Start  2: Flaky.PassesOnItsRetry
 2/4 Test  #2: Flaky.PassesOnItsRetry ...........***Failed    1.20 sec
      Start  2: Flaky.PassesOnItsRetry
 2/4 Test  #2: Flaky.PassesOnItsRetry ...........   Passed    1.10 sec
      Start  3: Slow.TimesOutOnce
 3/4 Test  #3: Slow.TimesOutOnce ................***Timeout  60.00 sec
      Start  3: Slow.TimesOutOnce
 3/4 Test  #3: Slow.TimesOutOnce ................   Passed    2.00 sec
      Start  4: Broken.FailsTwice
 4/4 Test  #4: Broken.FailsTwice ................***Exception: SegFault  0.30 sec
      Start  4: Broken.FailsTwice
 4/4 Test  #4: Broken.FailsTwice ................***Failed    0.30 sec
RUN
exit "${CTEST_STATUS:-0}"
STUB
chmod +x "$scratch/bin/ctest"

# A run as scripts/dev.sh test makes it: the list begun, a test run that
# may fail (the run then stops there, set -e), and what follows it.
run() { # ctest status
  CTEST_STATUS="$1" PATH="$scratch/bin:$PATH" bash -c '
    set -euo pipefail
    . "$0/scripts/test-retries.sh"
    retries_begin
    tests build -L unit --repeat until-pass:2 > /dev/null
    echo "after the tests"
  ' "$source_dir"
}

for status in 0 8; do
  out="$(run "$status")"
  rc=$?
  list="$(sed -n '/^Passed only on their retry/,$p' <<<"$out")"
  check "status $status: the run's status is ctest's" test "$rc" = "$status"
  check "status $status: the list is printed" grep -q '^Passed only on their retry, to be mended:$' <<<"$list"
  check "status $status: a test that failed, then passed" grep -qx '  build: Flaky.PassesOnItsRetry' <<<"$list"
  check "status $status: one that timed out, then passed" grep -qx '  build: Slow.TimesOutOnce' <<<"$list"
  check "status $status: not one that failed twice" bash -c '! grep -q Broken <<<"$0"' "$list"
  check "status $status: not one that passed at once" bash -c '! grep -q Steady <<<"$0"' "$list"
  check "status $status: the list comes last" test "$(tail -n 1 <<<"$out")" = '  build: Slow.TimesOutOnce'
done
check "a green run goes on after the tests" grep -q 'after the tests' <<<"$(run 0)"
check "a red run stops at the tests" bash -c '! grep -q "after the tests" <<<"$0"' "$(run 8)"

# A run in which every test passed at once names none.
cat > "$scratch/bin/ctest" <<'STUB'
#!/usr/bin/env bash
echo ' 1/1 Test  #1: Steady.Passes ....................   Passed    0.10 sec'
STUB
check "no list when nothing was retried" bash -c '! grep -q "retry" <<<"$0"' "$(run 0)"

checks_end
