# Shared by the packaging tests: the long options velvane-cli's --help lists.
# Sourced, not run.

# Prints them one a line, sorted, without their values:
# "--resample=METHOD" gives "--resample".
help_long_options() {
    "$1" --help | grep -oE -- '--[a-z0-9][a-z0-9-]*' | sort -u
}

# Exit status that CTest reports as a skipped test.
readonly SKIPPED=77

skip_without() {
    if ! command -v "$1" >/dev/null; then
        echo "skipped: $1 is missing (scripts/install-deps.sh installs it)"
        exit "$SKIPPED"
    fi
}
