#!/usr/bin/env bash
# The examples of the man page run as written on a fresh install: tessaro-cli copied into PREFIX/bin and
# the supplied files into PREFIX/share/tessaro, as the package lays them out, a home folder where
# Tessaro never ran, and every line of the EXAMPLES section's displays run in order by one bash (a
# crontab line runs its command) on a terminal of its own (script(1)), where init asks for the CA's
# name and is given one. The files the examples name are made first, as their text says.
# Usage: tests/cli/manpage-examples.sh TESSARO_CLI MANPAGE DATA_DIR
set -u
cli=$1
manpage=$2
data=$3

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$tmp/prefix/bin" "$tmp/prefix/share" "$tmp/home" "$tmp/work"
cp "$cli" "$tmp/prefix/bin/tessaro-cli"
cp -r "$data" "$tmp/prefix/share/tessaro"
# "the password read from a file that only its owner can read"
(umask 077 && printf 'manpage secret\n' >"$tmp/home/.ca-pass")
# The easy-rsa CA the last example moves in, its passphrase in the file the example names.
(umask 077 && printf 'easy secret\n' >"$tmp/home/.easyrsa-pass" && printf 'easy secret\neasy secret\n' >"$tmp/easyrsa-both")
if ! env EASYRSA_BATCH=1 EASYRSA_PKI="$tmp/home/easy-rsa/pki" EASYRSA_ALGO=ec EASYRSA_CURVE=prime256v1 \
    EASYRSA_REQ_CN="Easy Root CA" EASYRSA_PASSIN="file:$tmp/easyrsa-both" EASYRSA_PASSOUT="file:$tmp/easyrsa-both" \
    sh -c '/usr/share/easy-rsa/easyrsa init-pki && /usr/share/easy-rsa/easyrsa build-ca' >"$tmp/easyrsa.log" 2>&1; then
    echo "manpage-examples: easy-rsa could not make the CA to import:"
    cat "$tmp/easyrsa.log"
    exit 1
fi

# The lines between .nf and .fi after ".SH EXAMPLES", roff's \- and \e read as - and \.
script=$tmp/examples.sh
{
    echo 'set -e'
    awk '/^\.SH EXAMPLES/ { on = 1; next }
         on && /^\.SH/ { exit }
         on && /^\.nf/ { display = 1; next }
         on && /^\.fi/ { display = 0; next }
         on && display { print }' "$manpage" |
        sed -e 's/\\-/-/g' -e 's/\\e/\\/g' |
        sed -E 's/^[0-9*,\/-]+ [0-9*,\/-]+ [0-9*,\/-]+ [0-9*,\/-]+ [0-9*,\/-]+ //'
} >"$script"
lines=$(grep -c . "$script")
if ((lines < 10)); then
    echo "manpage-examples: found only $((lines - 1)) example lines in $manpage"
    exit 1
fi

cd "$tmp/work" || exit 1
if ! printf 'Home Root CA\n' | env -i HOME="$tmp/home" PATH="$tmp/prefix/bin:/usr/bin:/bin" LC_ALL=C.UTF-8 \
    ASAN_OPTIONS=detect_leaks=0 script -qec "bash -x $script" /dev/null >"$tmp/output" 2>&1; then
    echo "manpage-examples: an example failed:"
    cat "$tmp/output"
    exit 1
fi
# What the examples say they make.
ca=$tmp/home/Tessaro
for file in Jane_Doe.key Jane_Doe.pem "$ca/temporary/www.example.org.key" "$ca/temporary/www.example.org.pem" \
    "$ca/revocationslist.crl" "$tmp/home/Imported/cacert.pem"; do
    if [[ ! -s $file ]]; then
        echo "manpage-examples: $file was not made"
        cat "$tmp/output"
        exit 1
    fi
done
openssl verify -CAfile "$ca/cacert.pem" "$ca/certificates/01.pem" Jane_Doe.pem "$ca/temporary/www.example.org.pem" \
    >/dev/null || exit 1
if [[ $(openssl x509 -in "$ca/cacert.pem" -noout -subject) != "subject=CN = Home Root CA" ]]; then
    echo "manpage-examples: the CA is not named as typed:"
    openssl x509 -in "$ca/cacert.pem" -noout -subject
    exit 1
fi
if ! grep -q '^R.*	02	' "$ca/index.txt"; then
    echo "manpage-examples: certificate 02 was not revoked"
    exit 1
fi
cmp -s "$tmp/home/Imported/cacert.pem" "$tmp/home/easy-rsa/pki/ca.crt" || {
    echo "manpage-examples: the imported CA is not easy-rsa's"
    exit 1
}
echo "manpage-examples: $((lines - 1)) lines ran"
