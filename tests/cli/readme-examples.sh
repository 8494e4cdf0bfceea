#!/usr/bin/env bash
# The README as a newcomer reads it: every ```sh block, in the README's order, run by one bash (set -e)
# in a home folder where Tessaro never ran, with the programs installed as `make install` installs
# them (cmake --install of the build into a prefix of the test's own, on the PATH). ```text blocks
# (file trees, synopses) are not run; any other block, fenced otherwise or indented, is refused, so
# that no command of the README goes untried. The CA key password is typed on standard input. Under
# root the commands run as nobody, so that nothing can reach the system's trust stores.
# Every certificate is then proved by the client that uses it: openssl verify, lego, certbot.
# Usage: tests/cli/readme-examples.sh BUILD_DIR README
set -u
build=$1
readme=$2

fail() {
    echo "readme-examples: $*"
    exit 1
}

tmp=$(mktemp -d)
pids=$tmp/pids
: >"$pids"
# Every server of the test ends with it: the DNS server, and what the README started in the background.
stop_all() {
    local pid
    while read -r pid; do
        kill "$pid" 2>/dev/null
    done <"$pids"
    rm -rf "$tmp"
}
trap stop_all EXIT
prefix=$tmp/prefix home=$tmp/home work=$tmp/work run=$tmp/run
mkdir -p "$home" "$work" "$run"
chmod 755 "$tmp"

# What `make install` installs (cmake --install of the release build); a build with shared libraries
# (the test build) installs none of its own libraries, so they go where the installed programs look
# for them, PREFIX/lib.
cmake --install "$build" --prefix "$prefix" >"$tmp/install.log" 2>&1 || {
    cat "$tmp/install.log"
    fail "cmake --install $build failed"
}
mkdir -p "$prefix/lib"
for library in $(ldd "$prefix"/bin/* | awk '/=> not found/ { print $1 }' | sort -u); do
    found=$(find "$build" -name "$library" -not -path '*/CMakeFiles/*' -print -quit)
    [[ -n $found ]] || fail "$library is in no folder of $build"
    cp -L "$found" "$prefix/lib/"
done
# The files the README's Install section names, and the unit the ACME section quotes.
for file in bin/tessaro bin/tessaro-cli bin/tessaro-acme share/tessaro/configurations share/man/man1/tessaro-cli.1.gz \
    share/man/man1/tessaro-acme.1.gz share/bash-completion/completions/tessaro-cli share/applications/tessaro.desktop \
    lib/systemd/user/tessaro-acme.service lib/systemd/user/tessaro-notify-expiring.timer; do
    [[ -e $prefix/$file ]] || fail "make install installs no $file"
done
unit_command=$(sed -n "s|^ExecStart=$prefix/bin/||p" "$prefix/lib/systemd/user/tessaro-acme.service")
grep -qF "\`$unit_command\`" "$readme" || fail "the README does not say what the ACME unit runs: $unit_command"

# What the reader has before the README: the export password file of the PKCS#12 example, the easy-rsa
# CA the import example moves in (its passphrase in the file the example names), and the NSS database
# a browser leaves in the home folder (Chromium's).
(umask 077 && printf 'export secret\n' >"$home/.p12-pass")
(umask 077 && printf 'easy secret\n' >"$home/.easyrsa-pass" && printf 'easy secret\neasy secret\n' >"$tmp/easyrsa-both")
env EASYRSA_BATCH=1 EASYRSA_PKI="$home/easy-rsa/pki" EASYRSA_ALGO=ec EASYRSA_CURVE=prime256v1 \
    EASYRSA_REQ_CN="Easy Root CA" EASYRSA_PASSIN="file:$tmp/easyrsa-both" EASYRSA_PASSOUT="file:$tmp/easyrsa-both" \
    sh -c '/usr/share/easy-rsa/easyrsa init-pki && /usr/share/easy-rsa/easyrsa build-ca' >"$tmp/easyrsa.log" 2>&1 || {
    cat "$tmp/easyrsa.log"
    fail "easy-rsa could not make the CA to import"
}
mkdir -p "$home/.pki/nssdb"
certutil -N --empty-password -d "sql:$home/.pki/nssdb" || fail "certutil could not make an NSS database"

# Free ports for the ACME server, the http-01 listeners and the DNS server (its management port too).
read -r acme_port http01_port dns_port dns_management < <(python3 -c '
import socket
sockets = [socket.socket() for _ in range(4)]
for each in sockets:
    each.bind(("127.0.0.1", 0))
print(*[each.getsockname()[1] for each in sockets])')
# The DNS the ACME server asks (--resolver): every name is 127.0.0.1.
pebble-challtestsrv -defaultIPv4 127.0.0.1 -defaultIPv6 "" -dns01 "127.0.0.1:$dns_port" -http01 "" -https01 "" \
    -tlsalpn01 "" -management "127.0.0.1:$dns_management" >"$tmp/dns.log" 2>&1 &
echo $! >>"$pids"

# The README's ```sh blocks, a line continued with a backslash read as one line; what is not a
# ```sh or ```text block, or an indented block, is named on standard error.
blocks=$tmp/blocks.sh
awk '
    fence && /^```/ { fence = 0; next }
    fence == 1 { line = line $0; if (sub(/\\$/, "", line)) next; print line; line = ""; next }
    fence == 2 { next }
    /^```sh$/ { fence = 1; blocks++; next }
    /^```text$/ { fence = 2; next }
    /^```/ { print "line " NR ": a block that is neither ```sh nor ```text" > "/dev/stderr"; bad = 1 }
    /^    [^ *-]/ && previous == "" { print "line " NR ": an indented block" > "/dev/stderr"; bad = 1 }
    { previous = $0 }
    END { print blocks > "/dev/stderr"; exit bad }
' "$readme" >"$blocks" 2>"$tmp/blocks.err" || {
    cat "$tmp/blocks.err"
    fail "every block of $readme is to be fenced as \`\`\`sh (commands) or \`\`\`text"
}
block_count=$(tail -1 "$tmp/blocks.err")

# The script the README's lines become. Lines that cannot run here are skipped; a few are run with
# what a test needs in place of what a reader's machine has:
# - make run, make test, make install, make package: the test installs with cmake --install, as
#   `make install` does, and runs inside `make test`;
# - sudo ... (apt-get install of the package): root's;
# - systemctl --user, journalctl --user: no systemd user instance in a test (the unit itself is checked
#   above);
# - ctest: the test suite this test belongs to;
# - a crontab line runs its command;
# - tessaro-acme started in the background listens on a free port (for 8443), asks the test's DNS
#   server (--resolver), and the script waits for its directory to answer before it goes on;
# - the http-01 port (5002) is a free port, lego's and certbot's listeners on 127.0.0.1;
# - tessaro-cli trust install, run as a user other than root, ends with 3 (or 1 when it changed the
#   NSS database) and prints the sudo line for the stores only root changes: that passes.
script=$tmp/readme.sh
cat >"$script" <<EOF
set -e
trap 'kill \$(jobs -p) 2>/dev/null || true' EXIT
# The ACME server's directory answers, the server (process \$2) still running.
await_directory() {
    local try
    for ((try = 0; try < 600; try++)); do
        curl -s -o /dev/null --cacert ~/Tessaro/cacert.pem "\$1" && return 0
        kill -0 "\$2" 2>/dev/null || { echo "tessaro-acme ended"; return 1; }
        sleep 0.1
    done
    echo "no answer from \$1"
    return 1
}
# trust install as a user other than root: the stores left to root named with the sudo line to run.
left_to_root() {
    local status=0
    "\$@" 2>"$run/trust.err" || status=\$?
    cat "$run/trust.err" >&2
    ((status == 0)) && return 0
    if ((status == 1 || status == 3)) && grep -q '^  sudo .* trust install --system' "$run/trust.err"; then
        return 0
    fi
    return "\$status"
}
EOF
ran=0 skipped=0
while IFS= read -r line; do
    [[ $line =~ ^[[:space:]]*(#|$) ]] && continue
    if [[ $line =~ ^(make|sudo|systemctl\ --user|journalctl|ctest)\  ]]; then
        printf ': skipped: %q\n' "$line" >>"$script"
        ((skipped += 1))
        continue
    fi
    line=$(sed -E 's/^[0-9*,\/-]+ [0-9*,\/-]+ [0-9*,\/-]+ [0-9*,\/-]+ [0-9*,\/-]+ //' <<<"$line")
    line=${line//8443/$acme_port}
    line=${line//5002/$http01_port}
    line=${line//--http.port :/--http.port 127.0.0.1:}
    line=${line//--standalone/--standalone --http-01-address 127.0.0.1}
    [[ $line == 'tessaro-cli trust install'* ]] && line="left_to_root $line"
    if [[ $line =~ ^tessaro-acme\ .*\&$ ]]; then
        line="${line%&} --listen 127.0.0.1:$acme_port --resolver 127.0.0.1:$dns_port &"
        line+=$'\n'"echo \$! >>$pids"
        line+=$'\n'"await_directory https://localhost:$acme_port/directory \$!"
    fi
    printf '%s\n' "$line" >>"$script"
    ((ran += 1))
done <"$blocks"
((ran >= 40)) || fail "only $ran lines to run in $readme"

# As the reader: a home folder of their own, a PATH with the installed programs first.
as_reader=()
if (($(id -u) == 0)); then
    chown -R 65534:65534 "$tmp"
    as_reader=(setpriv --reuid=65534 --regid=65534 --clear-groups)
fi
# A client that hangs ends the run (and every program it started) before ctest would end this script.
cd "$work" || exit 1
if ! printf 'readme secret\n' | "${as_reader[@]}" env -i HOME="$home" PATH="$prefix/bin:/usr/bin:/bin" LC_ALL=C.UTF-8 \
    ASAN_OPTIONS=detect_leaks=0 timeout 240 bash -x "$script" >"$tmp/output" 2>&1; then
    cat "$tmp/output"
    fail "a line of the README failed (the last one above)"
fi

# What the README says the lines make, proved by the clients that use it.
ca=$home/Tessaro/cacert.pem
verified() { # CA_FILE HOST CERTIFICATE...
    local ca_file=$1 host=$2
    shift 2
    openssl verify -CAfile "$ca_file" ${host:+-verify_hostname "$host"} "$@" >/dev/null ||
        fail "$* does not verify under $ca_file${host:+ for $host}"
}
verified "$ca" nas.lan "$work/nas.lan.pem"
verified "$ca" www.example.org "$work/web.pem" "$work/web.chain.pem" "$work/www.example.org.chain.pem"
verified "$ca" "" "$work/Jane_Doe.pem"
[[ -s $work/www.p12 && -s $work/Jane_Doe.key && -s $work/www.example.org.key ]] || fail "the key files were not made"
cmp -s "$home/Imported/cacert.pem" "$home/easy-rsa/pki/ca.crt" || fail "the imported CA is not easy-rsa's"
certutil -L -d "sql:$home/.pki/nssdb" | grep -Eq '^tessaro-[0-9a-f]+ +C,,' || fail "the CA is not in the NSS database"
openssl x509 -inform DER -in "$work/home-ca.crt" | cmp -s - <(openssl x509 -in "$ca") || fail "export-ca wrote another certificate"
verified "$ca" "" "$home/sub-ca/pki/ca.crt"
verified "$home/root-ca/pki/ca.crt" "" "$home/Tessaro-sub/cacert.pem"
lego_certificate=$(find "$tmp" -path '*/.lego/certificates/nas.home.arpa.crt' -print -quit)
certbot_certificate=$(find "$home/.certbot" -path '*/live/nas.home.arpa/cert.pem' -print -quit)
verified "$ca" nas.home.arpa "${lego_certificate:-lego made no certificate}" "${certbot_certificate:-certbot made none}"
for file in cacert.pem index.txt; do
    cmp -s "$home/Tessaro/$file" "$home/Tessaro-restored/$file" || fail "the restored CA's $file is not the one backed up"
done
echo "readme-examples: $block_count blocks, $ran lines ran, $skipped skipped"
