#!/usr/bin/env bash
# The command-line examples of the README run as written on a fresh install: tessaro-cli copied into
# PREFIX/bin and the supplied files into PREFIX/share/tessaro, as the package lays them out, a home
# folder where Tessaro never ran, and every indented line of the README's "Examples." paragraph run in
# order by one bash (a crontab line runs its command). The CA key password is typed on standard input.
# Usage: tests/cli/readme-examples.sh TESSARO_CLI README DATA_DIR
set -u
cli=$1
readme=$2
data=$3

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$tmp/prefix/bin" "$tmp/prefix/share" "$tmp/home" "$tmp/work"
cp "$cli" "$tmp/prefix/bin/tessaro-cli"
cp -r "$data" "$tmp/prefix/share/tessaro"
# The export password file the PKCS#12 example reads, as the user would have made it.
(umask 077 && printf 'export secret\n' >"$tmp/home/.p12-pass")
# The easy-rsa CA the import example moves in, its passphrase in the file the example names.
(umask 077 && printf 'easy secret\n' >"$tmp/home/.easyrsa-pass" && printf 'easy secret\neasy secret\n' >"$tmp/easyrsa-both")
if ! env EASYRSA_BATCH=1 EASYRSA_PKI="$tmp/home/easy-rsa/pki" EASYRSA_ALGO=ec EASYRSA_CURVE=prime256v1 \
    EASYRSA_REQ_CN="Easy Root CA" EASYRSA_PASSIN="file:$tmp/easyrsa-both" EASYRSA_PASSOUT="file:$tmp/easyrsa-both" \
    sh -c '/usr/share/easy-rsa/easyrsa init-pki && /usr/share/easy-rsa/easyrsa build-ca' >"$tmp/easyrsa.log" 2>&1; then
    echo "readme-examples: easy-rsa could not make the CA to import:"
    cat "$tmp/easyrsa.log"
    exit 1
fi

# The indented lines between "**Examples.**" and the next paragraph that starts in bold.
script=$tmp/examples.sh
{
    echo 'set -e'
    awk '/^\*\*Examples\.\*\*/ { on = 1; next }
         on && /^\*\*/ { exit }
         on && /^    / { print substr($0, 5) }' "$readme" |
        sed -E 's/^[0-9*,\/-]+ [0-9*,\/-]+ [0-9*,\/-]+ [0-9*,\/-]+ [0-9*,\/-]+ //'
} >"$script"
lines=$(grep -c . "$script")
if ((lines < 10)); then
    echo "readme-examples: found only $((lines - 1)) example lines in $readme"
    exit 1
fi

cd "$tmp/work" || exit 1
if ! printf 'readme secret\n' | env -i HOME="$tmp/home" PATH="$tmp/prefix/bin:/usr/bin:/bin" LC_ALL=C.UTF-8 \
    ASAN_OPTIONS=detect_leaks=0 bash -x "$script" >"$tmp/output" 2>&1; then
    echo "readme-examples: an example failed:"
    cat "$tmp/output"
    exit 1
fi
# The files the examples say they make.
for file in web.pem web.chain.pem Jane_Doe.key Jane_Doe.pem www.example.org.key www.example.org.chain.pem www.p12; do
    if [[ ! -s $file ]]; then
        echo "readme-examples: $file was not made"
        cat "$tmp/output"
        exit 1
    fi
done
openssl verify -CAfile "$tmp/home/Tessaro/cacert.pem" web.pem Jane_Doe.pem >/dev/null || exit 1
cmp -s "$tmp/home/Imported/cacert.pem" "$tmp/home/easy-rsa/pki/ca.crt" || {
    echo "readme-examples: the imported CA is not easy-rsa's"
    exit 1
}
echo "readme-examples: $((lines - 1)) lines ran"
