#!/usr/bin/env bash
# Installs what is missing, builds, and then runs the program or every test.
#
#   scripts/dev.sh run    the program window (arguments go to the program)
#   scripts/dev.sh driver the core, headless, driven from the terminal
#   scripts/dev.sh test   every test, the core's hostile SIP cases under
#                         valgrind, then the unit tests and the
#                         program's flow tests again under
#                         AddressSanitizer and UndefinedBehaviorSanitizer,
#                         the fuzz targets for a short while each, and the
#                         race tests under ThreadSanitizer
set -euo pipefail

here="$(cd "$(dirname "$0")/.." && pwd)"
cd "$here"

# Installs what is missing. The driver's standard output carries the
# core's JSON lines only: there the set-up and the build talk on standard
# error.
set_up() {
  if [ "${1:-}" = driver ]; then
    "$here/scripts/setup.sh" >&2
  else
    "$here/scripts/setup.sh"
  fi
}

export SVILO_DEPS_DIR="${SVILO_DEPS_DIR:-$HOME/.cache/svilo-deps}"
export CCACHE_DIR="${CCACHE_DIR:-$SVILO_DEPS_DIR/ccache}"
export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-5G}"
# Checkouts side by side (and CI's fresh clone) share one compiler cache.
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$(dirname "$here")}"
export CCACHE_NOHASHDIR=1
jobs="$(nproc)"

# ctest runs that name, at the run's end, the tests that passed only on
# their retry (tests, retries_begin).
# shellcheck source=scripts/test-retries.sh
. "$here/scripts/test-retries.sh"

# Debug information is line tables only (-g1): a crash's or a sanitizer's
# report still names function, file and line, and the compiles are about a
# fifth shorter, their objects a sixth of the size. A debugger that needs
# variables wants a tree of its own, configured with -g.
#
# A tree is configured only when it is new or was configured with other
# options (noted in the tree, with the dependencies' folder); otherwise the
# build itself runs CMake again when a CMake file or a globbed folder
# changed. A tree with nothing to build is then ready in a second or two.
build() { # build-dir, [--target name]..., extra cmake arguments...
  local dir="$1"; shift
  local target=()
  while [ "${1:-}" = --target ]; do target+=("$2"); shift 2; done
  if [ "${#target[@]}" -gt 0 ]; then target=(--target "${target[@]}"); fi
  local options=(-G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
    -DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG"
    -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG"
    -DSVILO_WERROR=ON "$@")
  local noted="$dir/dev-configured" wanted
  wanted="$(printf '%s\n' "SVILO_DEPS_DIR=$SVILO_DEPS_DIR" "${options[@]}")"
  if [ ! -f "$dir/CMakeCache.txt" ] || [ "$(cat "$noted" 2>/dev/null)" != "$wanted" ]; then
    rm -f "$noted"
    cmake -S . -B "$dir" "${options[@]}" >/dev/null 9>&-
    printf '%s\n' "$wanted" > "$noted"
  fi
  cmake --build "$dir" -j "$jobs" "${target[@]}" 9>&-
}

fuzz() { # fuzz target: its run from its corpus, its output printed whole
  local name="${1##*/fuzz_}" scratch output rc=0
  scratch="$(mktemp -d)"
  output="$(mktemp)"
  ASAN_OPTIONS=detect_leaks=1 "$1" -max_total_time=15 -timeout=10 \
    -artifact_prefix="$scratch/" "$scratch" "tests/fuzz/corpus/$name" \
    > "$output" 2>&1 || rc=$?
  cat "$output"
  rm -rf "$scratch" "$output"
  return "$rc"
}

case "${1:-}" in
  run)
    shift
    # One demo per user, in a folder of the user's runtime folder; the run
    # that started it holds its lock (and so does its program, should the
    # run be killed). A second run hands its request to the running
    # program, whose window comes forward, and ends: before any set-up or
    # build.
    demo="${XDG_RUNTIME_DIR:-/tmp}/sv-ilo-demo-$(id -u)"
    mkdir -p -m 0700 "$demo"
    [ -O "$demo" ] || { echo "dev.sh: $demo belongs to another user" >&2; exit 1; }
    exec 9> "$demo/lock"
    if ! flock -n 9; then
      if [ ! -f "$demo/env" ]; then
        echo "dev.sh: another 'scripts/dev.sh run' is starting the demo: try again in a moment" >&2
        exit 1
      fi
      echo "dev.sh: the program already runs (from another 'scripts/dev.sh run'):" \
           "its window comes forward" >&2
      # shellcheck disable=SC1091
      . "$demo/env"
      exec build/app/program/sv-ilo "$@"
    fi
    # The variables of a run that was killed name no running demo: none
    # until this run's demo is up.
    rm -f "$demo/env"
    set_up
    build build --target svilo_program --target svilo-service
    # The demo's SIP server with its answering peer and the local stand-in
    # of the service, on loopback, stopped when the program ends (and any
    # left by a run that was killed, first). The service keeps the
    # computers it enrolled in the user's data folder, so that the next
    # run finds this one still activated.
    scripts/demo-run.sh "$demo" "${XDG_DATA_HOME:-$HOME/.local/share}/sv-ilo/demo-service" \
      build/app/program/sv-ilo "$@"
    ;;
  driver)
    set_up driver
    build build --target svilo-driver >&2
    # The sample's options with the core's data in a folder of this
    # user's own (scripts/driver-options.sh), never in a shared one.
    options="$(scripts/driver-options.sh samples/start-options.json)"
    echo "svilo: the core runs, its data in ${options%/*};" \
         "type one JSON command per line, Ctrl-D stops it." >&2
    exec build/core/svilo-driver "$options"
    ;;
  test)
    set_up
    retries_begin
    build build
    # The screens' module, linted: a warning fails the run.
    scripts/qml-lint.sh build
    # Every test, and every benchmark once for a minimal time (label
    # "bench"): one that no longer works fails the run; its figures are
    # not judged here. A test that fails is run once more: on a loaded
    # machine a real-time test may miss its moment once; one that fails
    # twice fails the run. Unit and integration tests mostly wait on
    # sockets, timers and their peers (on two cores they keep the
    # processors busy a quarter to a half of the time), so twice as many
    # run at once as there are cores; the screen tests and benchmarks keep
    # a processor busy and run one a core.
    tests build -j "$((2 * jobs))" -L 'unit|integration' --repeat until-pass:2
    tests build -j "$jobs" -LE 'unit|integration|memcheck' --repeat until-pass:2
    # The core's hostile SIP cases (callers without a user part or a
    # name, with do-not-disturb on and off, empty reason phrases and
    # boundaries) under valgrind's memcheck (label "memcheck"): a read of
    # memory that nothing wrote, which the sanitizers do not see, fails
    # the run. Each case keeps one processor busy (valgrind runs a
    # program's threads one at a time): one a core.
    tests build -j "$jobs" -L memcheck --repeat until-pass:2
    # Sanitizer trees: lighter optimisation keeps their builds short.
    # They build the programs of the unit tests only (target unit_tests).
    light=(-DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG"
           -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG")
    build build-asan --target unit_tests -DSVILO_SANITIZE=ON -DSVILO_BUILD_BENCH=OFF \
      "${light[@]}"
    ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
      tests build-asan -j "$jobs" -L unit --repeat until-pass:2
    # The program's flows where the window's bars and panels come and go
    # (label "flow", chosen in tests/app/CMakeLists.txt: the real program
    # on an X server of its own, driven whole) in the same sanitizer tree,
    # its test build and the tests' programs built there too (target
    # flow_tests), so that a use-after-free in the interface fails the run
    # as one in the core does. Qt itself is not instrumented; an item that
    # Qt's own code reads after it was freed reads the sanitizer's
    # bookkeeping there and faults, which the sanitizer reports with the
    # stack. Like the first tree's, they mostly wait on the program and
    # their peers: twice as many at once as there are cores.
    build build-asan --target flow_tests -DSVILO_SANITIZE=ON -DSVILO_BUILD_BENCH=OFF \
      "${light[@]}"
    ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
      tests build-asan -j "$((2 * jobs))" -L flow --repeat until-pass:2
    # The parsers' fuzz targets (clang's libFuzzer with AddressSanitizer),
    # each for a short bounded time from its committed corpus, as many at
    # once as there are cores; what they find lands in a scratch folder,
    # never in the corpus.
    build build-fuzz -DSVILO_FUZZ=ON -DCMAKE_C_COMPILER=clang-14 \
      -DCMAKE_CXX_COMPILER=clang++-14 -DSVILO_BUILD_BENCH=OFF \
      -DSVILO_BUILD_APP=OFF "${light[@]}"
    running=0
    for target in build-fuzz/tests/fuzz/fuzz_*; do
      if [ "$running" -ge "$jobs" ]; then wait -n; running=$((running - 1)); fi
      fuzz "$target" &
      running=$((running + 1))
    done
    while [ "$running" -gt 0 ]; do wait -n; running=$((running - 1)); done
    # The audio drivers' release races, under ThreadSanitizer: only the
    # programs of those tests are built for it (the engine's, and the
    # call recorder's references and writer).
    build build-tsan --target race_tests -DSVILO_TSAN=ON \
      -DSVILO_BUILD_BENCH=OFF -DSVILO_BUILD_APP=OFF "${light[@]}"
    TSAN_OPTIONS=halt_on_error=1 \
      tests build-tsan -j "$jobs" -L unit -R Race
    ;;
  *)
    echo "usage: scripts/dev.sh run|driver|test" >&2
    exit 64
    ;;
esac
