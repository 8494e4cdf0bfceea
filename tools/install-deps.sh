#!/bin/sh
# Installs the Debian packages that building, running and testing Tessaro need, when any is missing.
# As root it runs apt-get; otherwise it prints the exact apt-get line to run and stops.
# --package adds what making the Debian package needs; --print only prints the list.
set -eu

packages="cmake ninja-build g++ make pkg-config qt6-base-dev libgl-dev openssl xvfb xauth dbus-daemon fonts-dejavu-core strace"
# Backup archives are written and read with libarchive; the notification tests run a session bus of
# their own with dbus-run-session (package dbus-daemon, above).
packages="$packages libarchive-dev"
# The TLS handshake tests use Python's ssl module as a client that never falls back to the common name.
packages="$packages python3"
# The fuzz targets are built with clang++ and libFuzzer (make fuzz, and briefly in make test).
packages="$packages clang libclang-rt-14-dev"
# The TLS checks of issued certificates run a client in Python (tests/support/tls_names.py).
packages="$packages python3"
# Independent peers of the CA tests: easy-rsa as another CA (and a PKI to import), gnutls's certtool,
# Go's crypto/x509 and crypto/tls as verifiers, Chromium with the CA in an NSS store.
packages="$packages easy-rsa gnutls-bin golang-go chromium libnss3-tools"
# tessaro-acme: Qt HTTP Server, Qt SQL's SQLite driver, libcrypto for JWS signatures, c-ares for DNS;
# its tests run lego, certbot and pebble's challenge test server as independent ACME peers.
packages="$packages qt6-httpserver-dev libqt6sql6-sqlite libssl-dev libc-ares-dev lego certbot pebble"
# The ACME tests' own client signs with python3-cryptography; lego's DNS hook posts with curl.
packages="$packages curl python3-cryptography python3-requests"
# CPack finds the package's library dependencies with dpkg-shlibdeps, which needs `file`.
[ "${1-}" = "--package" ] && { packages="$packages dpkg-dev file"; shift; }
[ "${1-}" = "--print" ] && { echo "$packages"; exit 0; }

missing=""
for package in $packages; do
    status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
    case "$status" in
        *" installed") ;;
        *) missing="$missing $package" ;;
    esac
done
[ -z "$missing" ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
    echo "Installing:$missing"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    # shellcheck disable=SC2086
    apt-get install -y -qq --no-install-recommends $missing
else
    echo "Tessaro needs these Debian packages:$missing"
    echo "Install them with:"
    echo "    sudo apt-get install -y$missing"
    exit 1
fi
