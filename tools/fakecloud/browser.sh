#!/usr/bin/env bash
# Plays the user's browser for demonstrations with the loopback cloud: the application opens its sign-in
# address through $BROWSER; this follows the identity service's redirect to the application's callback,
# as a browser would after the user signed in. Other addresses (sign-out, account pages) are only noted.
# Needs VORN_FAKE_BROWSER_CA (the loopback cloud's authority file); VORN_FAKE_BROWSER_LOG names a file for
# what it did (never the addresses: they carry the sign-in code).
set -uo pipefail
unset LD_PRELOAD # a window test's driver is not the browser's
url="$1"
ca="${VORN_FAKE_BROWSER_CA:-}"
log="${VORN_FAKE_BROWSER_LOG:-/dev/null}"
case "$url" in
*/authorize\?*)
    origin="${url%%/authorize*}"
    echo "sign-in page of $origin opened" >>"$log"
    sleep "${VORN_FAKE_BROWSER_DELAY:-2}" # the user signs in
    location=$(curl -sS --cacert "$ca" -o /dev/null -w '%{redirect_url}' "$url" 2>>"$log")
    rc=$?
    if [ -n "$location" ]; then echo "identity service redirected (curl status $rc)" >>"$log"
    else echo "identity service gave no redirect (curl status $rc)" >>"$log"; fi
    status=$(curl -sS -o /dev/null -w '%{http_code}' "${location/localhost/127.0.0.1}" 2>>"$log")
    echo "callback answered HTTP $status" >>"$log"
    ;;
*) echo "other page opened" >>"$log" ;;
esac
