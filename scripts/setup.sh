#!/usr/bin/env bash
# Installs everything the project needs on a Debian 12 machine, unattended.
# Cheap when everything is already there: it only checks, and installs
# or builds what is missing.
#
# Debian packages go in through apt-get; libopus 1.5.2 (with DRED and deep
# PLC, which Debian 12's 1.3.1 lacks) is built from the opus source package
# of Debian 13 into a prefix outside the clone, and reused when present.
set -euo pipefail

DEPS_DIR="${SVILO_DEPS_DIR:-$HOME/.cache/svilo-deps}"
OPUS_VERSION=1.5.2
OPUS_PREFIX="$DEPS_DIR/opus-$OPUS_VERSION"

PACKAGES=(
  # build tools
  build-essential cmake ninja-build ccache pkg-config git dpkg-dev
  autoconf automake libtool
  # Qt 6 with its QML modules
  qt6-base-dev qt6-declarative-dev qt6-svg-dev qt6-tools-dev qt6-tools-dev-tools
  qt6-l10n-tools qt6-qpa-plugins
  qml6-module-qtqml qml6-module-qtquick qml6-module-qtquick-controls
  qml6-module-qtquick-layouts qml6-module-qtquick-templates
  qml6-module-qtquick-window qml6-module-qtqml-workerscript
  qml6-module-qtquick-dialogs qml6-module-qttest qml6-module-qtquick-shapes
  qml6-module-qt-labs-platform
  # the type file of QtQml.Models (Instantiator and the other model types),
  # which qmllint reads to check the screens that use them
  qml6-module-qtqml-models
  # Qt's own file dialog, drawn where the desktop offers none, lists
  # folders with this module (tests/app/qml/tst_qmlimports.cpp checks
  # every module that the screens load)
  qml6-module-qt-labs-folderlistmodel
  # libraries of the core
  libssl-dev zlib1g-dev libre-dev librem-dev libwebrtc-audio-processing-dev
  libabsl-dev libpulse-dev libcurl4-openssl-dev libogg-dev libzip-dev
  libminizip-dev
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev
  sip-tester openssl libsrtp2-dev pulseaudio pulseaudio-utils dbus sox
  python3 kamailio kamailio-presence-modules coturn opus-tools zip unzip curl
  xvfb xauth xdg-utils clang-14 libclang-rt-14-dev libfuzzer-14-dev lld
  tesseract-ocr tesseract-ocr-eng xdotool desktop-file-utils
  # a window manager and another program's window (x11-utils' xmessage)
  # under the incoming-call window in the flows
  openbox x11-utils
  # the wall clock stepped under a running core (its monotonic clock left
  # alone) by the clock-step tests
  faketime libfaketime
  # the accessibility bus (AT-SPI) over which a test reads the program's
  # tree as a screen reader does
  at-spi2-core
  # memcheck, which runs the core's hostile SIP cases: it sees reads of
  # memory that nothing wrote, which the sanitizers do not
  valgrind
)

log() { printf 'setup: %s\n' "$*"; }

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

install_packages() {
  # One query for them all (one per package took seconds on a busy
  # machine, before every run): it prints the packages it knows with
  # their state; one it doesn't know, it names on standard error.
  local name state p missing=()
  declare -A installed=()
  while IFS=$'\t' read -r name state; do
    [ "$state" = 'install ok installed' ] && installed["$name"]=1
  done < <(dpkg-query -W -f='${Package}\t${Status}\n' "${PACKAGES[@]}" 2>/dev/null || true)
  for p in "${PACKAGES[@]}"; do
    [ -n "${installed[$p]:-}" ] || missing+=("$p")
  done
  if [ ${#missing[@]} -eq 0 ]; then
    log "Debian packages: all present"
    return
  fi
  log "installing: ${missing[*]}"
  as_root env DEBIAN_FRONTEND=noninteractive apt-get update -q
  as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
}

opus_has_dred() {
  [ -f "$OPUS_PREFIX/.built" ] && grep -q 'OPUS_GET_DRED_DURATION' "$OPUS_PREFIX/include/opus/opus_defines.h" 2>/dev/null
}

build_opus() {
  if opus_has_dred; then
    log "libopus $OPUS_VERSION: present in $OPUS_PREFIX"
    return
  fi
  log "building libopus $OPUS_VERSION with DRED and deep PLC into $OPUS_PREFIX"
  local work="$DEPS_DIR/src"
  rm -rf "$work" && mkdir -p "$work/lists/partial"
  # deb-src of the next Debian release, for this one source package only,
  # in a private apt state so the system's sources stay untouched.
  printf 'deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://deb.debian.org/debian trixie main\n' \
    > "$work/sources.list"
  local apto=(-o "Dir::Etc::SourceList=$work/sources.list" -o Dir::Etc::SourceParts=/dev/null
              -o "Dir::State::Lists=$work/lists" -o Debug::NoLocking=1)
  apt-get "${apto[@]}" update -q
  (cd "$work" && apt-get "${apto[@]}" source --download-only "opus=${OPUS_VERSION}-2")
  tar -xzf "$work/opus_${OPUS_VERSION}.orig.tar.gz" -C "$work"
  local src="$work/opus-$OPUS_VERSION"
  (cd "$src" && ./configure --prefix="$OPUS_PREFIX" --enable-dred --enable-deep-plc \
      --disable-doc --disable-extra-programs --with-pic -q \
   && make -j"$(nproc)" -s && make install -s)
  touch "$OPUS_PREFIX/.built"
  rm -rf "$work"
  opus_has_dred || { echo "setup: the opus build has no DRED" >&2; exit 1; }
}

install_packages
mkdir -p "$DEPS_DIR"
build_opus
log "done (dependencies in $DEPS_DIR)"
