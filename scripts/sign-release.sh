#!/usr/bin/env bash
# Signs a release of the program for the updater, beside its package:
#   <package>.sha256  the package's SHA-256 ("<digest>  <file name>")
#   <package>.sig     the Ed25519 signature (Base64) of the three lines
#                     "Sulvan Ilo update", the version, the digest
# and, with --feed, the channel's feed file "RELEASE" in the package's
# folder: version, TAB, the package's address, TAB, the build code
# (major*10000 + minor*100 + patch), and TAB "mandatory" with --mandatory.
#
# Usage: scripts/sign-release.sh KEY.pem VERSION PACKAGE [--feed URL] [--mandatory]
#   KEY.pem  the release-signing private key (Ed25519, PEM); the program
#            holds its public half. A key pair is made with
#            openssl genpkey -algorithm ed25519 -out KEY.pem
#            and its public half, as the program wants it, printed with
#            openssl pkey -in KEY.pem -pubout -outform DER | tail -c 32 | base64
set -euo pipefail

usage() { echo "usage: $0 KEY.pem VERSION PACKAGE [--feed URL] [--mandatory]" >&2; exit 2; }
[ $# -ge 3 ] || usage
key=$1 version=$2 package=$3
shift 3
feed_url="" mandatory=""
while [ $# -gt 0 ]; do
  case $1 in
    --feed) [ $# -ge 2 ] || usage; feed_url=$2; shift 2 ;;
    --mandatory) mandatory=1; shift ;;
    *) usage ;;
  esac
done
[[ $version =~ ^([0-9]+)\.([0-9]+)\.([0-9]+) ]] || { echo "$0: version $version is not three numbers" >&2; exit 2; }
[ -f "$package" ] || { echo "$0: no package $package" >&2; exit 2; }

digest=$(sha256sum "$package" | cut -d' ' -f1)
printf '%s  %s\n' "$digest" "$(basename "$package")" > "$package.sha256"
message=$(mktemp)
trap 'rm -f "$message" "$message.sig"' EXIT
printf 'Sulvan Ilo update\n%s\n%s\n' "$version" "$digest" > "$message"
openssl pkeyutl -sign -inkey "$key" -rawin -in "$message" -out "$message.sig"
base64 -w0 "$message.sig" > "$package.sig"
echo >> "$package.sig"

if [ -n "$feed_url" ]; then
  code=$(( 10#${BASH_REMATCH[1]} * 10000 + 10#${BASH_REMATCH[2]} * 100 + 10#${BASH_REMATCH[3]} ))
  line=$(printf '%s\t%s\t%s' "$version" "$feed_url" "$code")
  [ -z "$mandatory" ] || line=$(printf '%s\tmandatory' "$line")
  printf '%s\n' "$line" > "$(dirname "$package")/RELEASE"
fi
echo "signed $package ($version, $digest)"
