#!/usr/bin/env bash
# Installs what is missing, builds, and then runs the program or every test.
#
#   scripts/dev.sh run    the program window (arguments go to the program)
#   scripts/dev.sh driver the core, headless, driven from the terminal
#   scripts/dev.sh test   every test, then the unit tests again under
#                         AddressSanitizer and UndefinedBehaviorSanitizer,
#                         and the race tests under ThreadSanitizer
set -euo pipefail

here="$(cd "$(dirname "$0")/.." && pwd)"
cd "$here"

"$here/scripts/setup.sh"

export SVILO_DEPS_DIR="${SVILO_DEPS_DIR:-$HOME/.cache/svilo-deps}"
export CCACHE_DIR="${CCACHE_DIR:-$SVILO_DEPS_DIR/ccache}"
export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-5G}"
# Checkouts side by side (and CI's fresh clone) share one compiler cache.
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$(dirname "$here")}"
export CCACHE_NOHASHDIR=1
jobs="$(nproc)"

build() { # build-dir, [--target name], extra cmake arguments...
  local dir="$1"; shift
  local target=()
  if [ "${1:-}" = --target ]; then target=(--target "$2"); shift 2; fi
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache \
    -DSVILO_WERROR=ON "$@" >/dev/null
  cmake --build "$dir" -j "$jobs" "${target[@]}"
}

case "${1:-}" in
  run)
    shift
    build build --target svilo_program
    # --- The local provisioning service (to be wired in) ------------------
    # Start "svilo-service" here on loopback with its demo data, wait until
    # it answers, and point the program at it:
    #   export SVILO_PROV_URL="https://127.0.0.1:<port>" SV_PROV_URL="$SVILO_PROV_URL"
    # (and its CA for the core's HTTPS clients); stop it when the program
    # ends. Until then the program starts against its built-in address.
    # ----------------------------------------------------------------------
    exec build/app/program/sv-ilo "$@"
    ;;
  driver)
    build build --target svilo-driver
    echo "svilo: the core runs; type one JSON command per line, Ctrl-D stops it." >&2
    exec build/core/svilo-driver samples/start-options.json
    ;;
  test)
    build build
    ctest --test-dir build --output-on-failure -j "$jobs"
    # Sanitizer trees: lighter optimisation and debug info keep their
    # builds short; the sanitizers' reports still name file and line.
    light=(-DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG"
           -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG")
    build build-asan -DSVILO_SANITIZE=ON -DSVILO_BUILD_BENCH=OFF "${light[@]}"
    ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
      ctest --test-dir build-asan --output-on-failure -j "$jobs" -L unit
    # The audio drivers' release races, under ThreadSanitizer: only the
    # engine's tests are built for it.
    build build-tsan --target ua_tests -DSVILO_TSAN=ON -DSVILO_BUILD_BENCH=OFF \
      -DSVILO_BUILD_APP=OFF "${light[@]}"
    # ... and the core's (the call recorder's references and writer).
    build build-tsan --target core_tests -DSVILO_TSAN=ON -DSVILO_BUILD_BENCH=OFF \
      -DSVILO_BUILD_APP=OFF "${light[@]}"
    TSAN_OPTIONS=halt_on_error=1 \
      ctest --test-dir build-tsan --output-on-failure -j "$jobs" -L unit -R Race
    ;;
  *)
    echo "usage: scripts/dev.sh run|driver|test" >&2
    exit 64
    ;;
esac
