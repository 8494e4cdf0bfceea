#!/bin/sh
# Installs the Debian packages that Tessaro needs, when any is missing.
#   tools/install-deps.sh            building and running (make run, make install)
#   tools/install-deps.sh --test     the same, and what only the tests need (make test)
#   tools/install-deps.sh --test-build  the same as the first, and what building the test tree needs
#                                    (make test installs the rest while the tests build)
#   tools/install-deps.sh --package  the same as the first, and what making the Debian package needs
#   --print only prints the list.
# As root it runs apt-get; otherwise it prints the exact apt-get line to run and stops.
# Packages are installed without their recommendations, as on a minimal system: every package a build
# or a run needs is named here, also where a fuller system would bring it along.
set -eu

# Building: the compiler, CMake with Ninja, Qt's development files. Qt HTTP Server's CMake files ask
# for Qt WebSockets' but Debian's qt6-httpserver-dev does not depend on qt6-websockets-dev.
packages="cmake ninja-build g++ make pkg-config qt6-base-dev libgl-dev qt6-httpserver-dev qt6-websockets-dev"
# Backup archives (libarchive); the server's JWS signatures and OCSP (libcrypto), its DNS look-ups
# (c-ares), the checking of international names (libidn2).
packages="$packages libarchive-dev libssl-dev libc-ares-dev libidn2-dev"
# Running: the openssl program makes every key and certificate; the windows need Qt's platform
# plugins (xcb, Wayland) and the server Qt SQL's SQLite driver.
packages="$packages openssl qt6-qpa-plugins qt6-wayland libqt6sql6-sqlite"

# The test build is made with clang++ and its sanitizer runtime, and links its many suites with mold;
# the fuzz targets are built with the same clang++ and its libFuzzer. The crash-state tests are
# registered only where strace is found.
test_build_packages="clang libclang-rt-14-dev mold strace"

test_packages=""
# A virtual X server for the window tests that draw real windows, a session bus for the notices,
# fonts for the screenshots.
test_packages="$test_packages xvfb xauth dbus-daemon fonts-dejavu-core"
# Independent peers of the CA tests: Python's ssl module as a TLS client that never falls back to the
# common name, easy-rsa as another CA (and a PKI to import), gnutls's certtool, Go's crypto/x509 and
# crypto/tls as verifiers, Chromium with the CA in an NSS store, Java's trust store and TLS client.
test_packages="$test_packages python3 easy-rsa gnutls-bin golang-go chromium libnss3-tools openjdk-17-jre-headless"
# The ACME tests run lego, certbot and pebble's challenge test server as independent ACME peers; their
# own client signs with python3-cryptography; lego's DNS hook posts with curl. The README's journal
# example reads with jq.
test_packages="$test_packages lego certbot pebble curl jq python3-cryptography python3-requests"

case "${1-}" in
    --test) packages="$packages $test_build_packages $test_packages"; shift ;;
    --test-build) packages="$packages $test_build_packages"; shift ;;
    # CPack finds the package's library dependencies with dpkg-shlibdeps, which needs `file`.
    --package) packages="$packages dpkg-dev file"; shift ;;
esac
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
