#!/bin/sh
# lego's exec DNS provider: puts the dns-01 TXT record into pebble-challtestsrv (CHALLTESTSRV is its
# management address) and takes it away again.
set -eu
case "$1" in
present) curl -sf -X POST -d "{\"host\":\"$2\",\"value\":\"$3\"}" "http://$CHALLTESTSRV/set-txt" ;;
cleanup) curl -sf -X POST -d "{\"host\":\"$2\"}" "http://$CHALLTESTSRV/clear-txt" ;;
esac
