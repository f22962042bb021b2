# The checks of a test script, counted: check names what it checks and
# runs the command; checks_end tells the counts and is the script's status.
# Sourced.
passed=0
failed=0

check() { # what, command...
  local what="$1"; shift
  if "$@"; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    echo "FAIL: $what" >&2
  fi
}

checks_end() {
  echo "$passed passed, $failed failed"
  [ "$failed" = 0 ]
}
