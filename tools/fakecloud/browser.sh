#!/usr/bin/env bash
# Plays the user's browser for demonstrations with the loopback cloud: the application opens its sign-in
# address through $BROWSER; this follows the identity service's redirect to the application's callback,
# as a browser would after the user signed in. Other addresses (sign-out, account pages) are only noted.
# Needs VORN_FAKE_BROWSER_CA (the loopback cloud's authority file); VORN_FAKE_BROWSER_LOG names a file for
# what it did (never the addresses: they carry the sign-in code).
set -uo pipefail
url="$1"
ca="${VORN_FAKE_BROWSER_CA:-}"
log="${VORN_FAKE_BROWSER_LOG:-/dev/null}"
case "$url" in
*/authorize\?*)
    echo "sign-in page opened" >>"$log"
    sleep "${VORN_FAKE_BROWSER_DELAY:-2}" # the user signs in
    location=$(curl -s --cacert "$ca" -o /dev/null -w '%{redirect_url}' "$url")
    echo "identity service answered (curl status $?, redirect ${location:+given}${location:-missing})" >>"$log"
    status=$(curl -s -o /dev/null -w '%{http_code}' "${location/localhost/127.0.0.1}")
    echo "callback answered HTTP $status" >>"$log"
    ;;
*) echo "other page opened" >>"$log" ;;
esac
