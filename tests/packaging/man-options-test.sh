#!/usr/bin/env bash
# The long options of velvane-cli --help and those the OPTIONS section of
# velvane-cli(1) describes are the same set.
#
#   man-options-test.sh VELVANE_CLI MAN_PAGE
set -euo pipefail
source "$(dirname "$0")/options.sh"
cli=$1 page=$2

# Each option is a ".TP" paragraph of the OPTIONS section whose tag line names
# it ("\-\-name", roff's escaped dashes, made plain first).
documented=$(awk '/^\.SH/ { options = /^\.SH OPTIONS/ }
                  options && tag { print } { tag = /^\.TP/ }' "$page" |
    sed 's/\\-/-/g' | grep -oE -- '--[a-z0-9][a-z0-9-]*' | sort -u)
listed=$(help_long_options "$cli")

if [[ "$documented" != "$listed" ]]; then
    echo "velvane-cli --help and $(basename "$page") differ in their long options"
    echo "only in --help:" $(comm -23 <(echo "$listed") <(echo "$documented"))
    echo "only in the manual page:" $(comm -13 <(echo "$listed") <(echo "$documented"))
    exit 1
fi
echo "both list:" $listed
