# The test runs of `scripts/dev.sh test`, each test that fails run once
# more: the tests that passed only on their retry are named when the run
# ends, green or red, so that they get mended rather than left to it.
# Sourced by scripts/dev.sh.
#
#   retries_begin          a fresh list, named when the shell exits
#   tests TREE ARGS...     ctest over the tree with these arguments, its
#                          status; notes the tests that passed on a retry

retries_begin() {
  retried="$(mktemp)"
  trap 'retries_told; rm -f "$retried"' EXIT
}

# A test run again (--repeat until-pass:2) has a line per run: one that
# failed (failed, timed out or crashed; a skipped test is not one) and
# then passed is noted; one that failed twice is the run's failure.
tests() { # tree, ctest arguments...
  local tree="$1"; shift
  local log rc=0
  log="$(mktemp)"
  ctest --test-dir "$tree" --output-on-failure "$@" 2>&1 | tee "$log" || rc=$?
  awk -v tree="$tree" '
    match($0, /Test +#[0-9]+: [^ ]+ /) {
      name = substr($0, RSTART, RLENGTH - 1)
      sub(/^Test +#[0-9]+: /, "", name)
      if ($0 ~ /[*][*][*](Failed|Timeout|Exception)/)
        failed[name] = 1
      else if ($0 ~ / Passed /)
        passed[name] = 1
    }
    END { for (name in failed) if (name in passed) print tree ": " name }
  ' "$log" >> "$retried"
  rm -f "$log"
  return "$rc"
}

retries_told() {
  if [ -s "$retried" ]; then
    echo "Passed only on their retry, to be mended:"
    sort -u "$retried" | sed 's/^/  /'
  fi
}
