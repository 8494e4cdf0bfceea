#!/usr/bin/env bash
# The bash completion of tessaro-cli (packaging/bash-completion/tessaro-cli), called as bash calls it:
# COMP_WORDS, COMP_CWORD, COMP_LINE and COMP_POINT set, then the completion function. Runs once in a
# bare bash and once more with the bash-completion package loaded, when it is installed.
# Usage: tests/cli/completion-test.sh
set -u
export LC_ALL=C

here=$(cd "$(dirname "$0")" && pwd)
completion=$here/../../packaging/bash-completion/tessaro-cli

if [[ ${1:-} != --run ]]; then
    status=0
    bash --norc --noprofile "$0" --run bare || status=1
    if [[ -r /usr/share/bash-completion/bash_completion ]]; then
        bash --norc --noprofile "$0" --run bash-completion || status=1
    else
        echo "completion: bash-completion is not installed, its pass is skipped"
    fi
    exit $status
fi
mode=$2

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
# A folder to complete names in, a working folder with a space in its name, and ~/Tessaro.
mkdir -p "$tmp/work/ca dir" "$tmp/work/out" "$tmp/home/Tessaro"
touch "$tmp/work/web.csr" "$tmp/work/pass.txt"
tab=$'\t'
{
    echo "V${tab}301231235959Z${tab}${tab}01${tab}unknown${tab}/CN=valid"
    echo "R${tab}301231235959Z${tab}240101000000Z,keyCompromise${tab}02${tab}unknown${tab}/CN=revoked"
    echo "R${tab}301231235959Z${tab}240101000000Z,certificateHold${tab}03${tab}unknown${tab}/CN=suspended"
    echo "V${tab}200101000000Z${tab}${tab}04${tab}unknown${tab}/CN=expired"
    echo "V${tab}20600101000000Z${tab}${tab}05${tab}unknown${tab}/CN=valid until 2060"
    echo "V${tab}301231235959Z${tab}${tab}1A${tab}unknown${tab}/CN=valid too"
} >"$tmp/work/ca dir/index.txt"
echo "V${tab}301231235959Z${tab}${tab}AA${tab}unknown${tab}/CN=home" >"$tmp/home/Tessaro/index.txt"
export HOME=$tmp/home
cd "$tmp/work" || exit 1

if [[ $mode == bash-completion ]]; then
    # shellcheck disable=SC1091
    source /usr/share/bash-completion/bash_completion
fi
# shellcheck disable=SC1090
source "$completion"

passed=0
failed=0
# check EXPECTED WORD...: completes the last WORD after "tessaro-cli WORD..."; EXPECTED is the sorted
# candidates joined by "|".
check()
{
    local expected=$1
    shift
    COMP_WORDS=(tessaro-cli "$@")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMP_LINE="${COMP_WORDS[*]}"
    COMP_POINT=${#COMP_LINE}
    COMPREPLY=()
    _tessaro_cli
    local got
    got=$( ((${#COMPREPLY[@]})) && printf '%s\n' "${COMPREPLY[@]}" | sort | paste -sd'|')
    if [[ $got == "$expected" ]]; then
        passed=$((passed + 1))
    else
        failed=$((failed + 1))
        echo "FAIL ($mode): tessaro-cli $*"
        echo "    expected: $expected"
        echo "    got:      $got"
    fi
}

# Commands and the options before them.
check "acme-key|backup|crl|export-ca|import-ca|init|install-ca|issue|list|log|new|notify-expiring|renew|renew-ca|restore|revoke|show|trust" ""
check "import-ca|init|install-ca|issue" i
check "--help|--password-file|--password-stdin|--version|--wait|--workdir" -
check "--password-file|--password-stdin" --password-
check "crl" --password-stdin c
check "list|log" --password-file pass.txt l
check "list|log" --wait 5 l
check "" --help ""
check "" --version ""
check "" bogus ""
# File and folder names.
check "ca dir|out" --workdir ""
check "ca dir|out|pass.txt|web.csr" --password-file ""
check "pass.txt" --password-file pa
check "web.csr" issue --type server --csr w
check "ca dir|out" new --type email --cn x --out-dir ""
# Each command's options, the given ones left out.
check "--days|--exclude|--help|--key-type|--permit|--replace|--request-out|--subject|--subordinate" init -
check "--exclude|--key-type|--permit|--replace|--request-out|--subject|--subordinate" init --days 3650 ""
check "--days|--exclude|--key-type|--replace|--request-out|--subordinate" init --subject "/C=GB/CN=x" --permit example.org ""
check "" init --subject ""
check "" init --permit ""
check "ec-p256|ec-p384" init --key-type ec
check "ed25519" new --key-type ed
check "--chain|--csr|--days|--exclude|--help|--ignore-client-rules|--out|--path-length|--permit|--san|--type" issue ""
check "--chain|--csr|--days|--exclude|--ignore-client-rules|--out|--path-length|--permit|--san" issue --type server -
check "--chain|--days|--exclude|--ignore-client-rules|--out|--path-length|--permit|--san" issue --type server --csr web.csr ""
check "web.csr" issue --type server --csr web.csr --out w
check "--chain|--cn|--days|--export-password-file|--help|--ignore-client-rules|--key-type|--out-dir|--p12|--p12-legacy|--san|--type" new -
check "--out-dir" new --type server --cn x --days 30 --o
check "--p12|--p12-legacy" new --type server --cn x --chain --p
check "pass.txt" new --p12 x.p12 --export-password-file pa
check "--help" crl -
check "--expiring-within|--help|--json" list -
check "--expiring-within" list --json ""
check "" list --expiring-within ""
check "--chain|--days|--help|--ignore-client-rules|--out|--revoke-old" renew 01 -
check "--chain|--ignore-client-rules|--out|--revoke-old" renew 01 --days 30 ""
check "--days|--help|--request-out" renew-ca -
check "--request-out" renew-ca --days 30 ""
check "" issue --help ""
check "" --workdir "'ca dir'" show --help ""
check "--expiring-within" --workdir x list --json -
check "--cert|--chain|--from|--help|--key|--key-password-file|--p12|--p12-password-file|--replace" import-ca -
check "--cert|--key|--p12|--p12-password-file|--replace" import-ca --from x --chain c.pem --key-password-file p ""
check "--cert|--chain|--from|--key-password-file|--p12|--p12-password-file|--replace" import-ca --key k.pem -
check "ca dir|out" import-ca --from ""
check "pass.txt" import-ca --from x --key-password-file pa
check "web.csr" import-ca --key k.pem --cert w
check "ca dir|out|pass.txt|web.csr" import-ca --key k.pem --chain ""
# Values.
check "application|email|server|subca" issue --type ""
check "application|email|server" new --type ""
check "--cert|--chain|--help" install-ca -
check "web.csr" install-ca --cert w
check "web.csr" install-ca --cert x --chain w
check "" issue --type subca --path-length ""
check "email" new --type e
check "" issue --days ""
check "" new --cn ""
check "" new --san ""
check "--chain|--days|--exclude|--ignore-client-rules|--out|--path-length|--permit" issue --type server --csr web.csr --san "a.example b.example" -
check "CACompromise|affiliationChanged|certificateHold|cessationOfOperation|keyCompromise|removeFromCRL|superseded|unspecified" revoke 01 --reason ""
check "certificateHold|cessationOfOperation" revoke 01 --reason ce
# show: ca, crl and every serial; revoke: the serials of valid and suspended certificates.
check "01|02|03|04|05|1A|ca|crl" --workdir "'ca dir'" show ""
check "ca|crl" --workdir "'ca dir'" show c
check "1A" --workdir '"ca dir"' show 1
check "01|02|03|04|05|1A" --workdir "'ca dir'" renew ""
check "" --workdir "'ca dir'" show 01 ""
check "01|03|05|1A" --workdir 'ca\ dir' revoke ""
check "01|03|05" --workdir 'ca\ dir' revoke 0
check "--help|--reason" --workdir 'ca\ dir' revoke 01 ""
# log: its options; --serial takes every serial, --since a date typed.
check "--help|--json|--serial|--since|--verify" log -
check "--json|--serial|--verify" log --since 2026-12-01 -
check "01|02|03|04|05|1A" --workdir "'ca dir'" log --serial ""
check "" log --since ""
check "AA|ca|crl" show ""
check "AA" --password-stdin revoke ""
check "" --workdir nowhere revoke ""
# backup and restore: the archive's file name; restore's folder; notify-expiring's --within.
check "web.csr" backup w
check "--help" backup web.csr -
check "pass.txt" restore pa
check "--help|--workdir" restore -
check "ca dir|out" restore x.tar.gz --workdir ""
check "" restore x.tar.gz --workdir out ""
check "--help|--within" notify-expiring -
check "" notify-expiring --within ""
# trust: its action, then the stores; export-ca: its options and the file.
check "install|status|uninstall" trust ""
check "uninstall" trust u
check "--help|--java|--nss|--system" trust -
check "--java|--system" trust install --nss ""
check "--der|--help|--out" export-ca -
check "pass.txt" export-ca --der --out pa

echo "$mode: $passed passed, $failed failed"
((failed == 0))
