#!/usr/bin/env bash
# Each manual page renders without a warning from man or groff.
#
#   man-render-test.sh MAN_PAGE...
set -euo pipefail
source "$(dirname "$0")/options.sh"
skip_without man

status=0
for page in "$@"; do
    warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
    if [[ -n "$warnings" ]]; then
        echo "$(basename "$page"):"
        echo "$warnings"
        status=1
    fi
done
exit "$status"
