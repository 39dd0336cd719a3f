#!/usr/bin/env bash
# Plays the user's browser for demonstrations with the loopback cloud: the application opens its sign-in
# address through $BROWSER; this follows the identity service's redirect to the application's callback,
# as a browser would after the user signed in. Other addresses (sign-out, account pages) are only noted.
# Needs VORN_FAKE_BROWSER_CA (the loopback cloud's authority file).
set -euo pipefail
url="$1"
ca="${VORN_FAKE_BROWSER_CA:?the authority file of the loopback cloud}"
case "$url" in
*/authorize\?*)
    sleep "${VORN_FAKE_BROWSER_DELAY:-2}" # the user signs in
    location=$(curl -s --cacert "$ca" -o /dev/null -w '%{redirect_url}' "$url")
    curl -s -o /dev/null "$location"
    echo "signed in through the loopback cloud"
    ;;
*) echo "opened a page of the loopback cloud" ;;
esac
