#!/usr/bin/env bash
# velvane-cli's bash completion offers what each place of the command line
# takes, and every long option of --help.
#
#   completion-test.sh VELVANE_CLI COMPLETION_FILE
set -uo pipefail
source "$(dirname "$0")/options.sh"
cli=$1 completion=$2

if [[ ! -r /usr/share/bash-completion/bash_completion ]]; then
    echo "skipped: bash-completion is missing (scripts/install-deps.sh installs it)"
    exit "$SKIPPED"
fi
source /usr/share/bash-completion/bash_completion
source "$completion"
# compopt works only while bash itself completes; the replies are what counts here.
compopt() { :; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" && mkdir folder && touch a.png b.JPG notes.txt

# Completes LINE at its end, as bash would: words split at blanks and at "=",
# a last empty word after a trailing blank. Prints the replies sorted.
complete_line() {
    local line=$1 word
    COMP_LINE=$line
    COMP_POINT=${#line}
    COMP_WORDS=()
    set -f
    for word in $line; do
        while [[ $word == *=* ]]; do
            [[ -n ${word%%=*} ]] && COMP_WORDS+=("${word%%=*}")
            COMP_WORDS+=("=")
            word=${word#*=}
        done
        [[ -n $word ]] && COMP_WORDS+=("$word")
    done
    set +f
    [[ $line == *' ' ]] && COMP_WORDS+=("")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMPREPLY=()
    _velvane_cli velvane-cli "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
    printf '%s\n' "${COMPREPLY[@]}" | sed '/^$/d' | sort | paste -sd' '
}

failures=0
check() {
    local line=$1 expected=$2 got
    got=$(complete_line "$line")
    if [[ "$got" != "$expected" ]]; then
        echo "'$line': expected '$expected', got '$got'"
        failures=$((failures + 1))
    fi
}

check 'velvane-cli --re' '--resample= --restore='
check 'velvane-cli --resample ' 'area bicubic bilinear nearest'
check 'velvane-cli -r n' 'nearest'
check 'velvane-cli --resample=bi' 'bicubic bilinear'
check 'velvane-cli --help ' ''
check 'velvane-cli ' 'a.png b.JPG folder'
check 'velvane-cli a' 'a.png'
check 'velvane-cli a.png ' 'folder'
check 'velvane-cli -r bicubic a.png f' 'folder'
check 'velvane-cli --resample=nearest a.png ' 'folder'
check 'velvane-cli a.png folder ' ''
check 'velvane-cli --game ' ''
check 'velvane-cli --game cstrike ' 'a.png b.JPG folder'
check 'velvane-cli --game=cstrike a.png ' ''
check 'velvane-cli --list-games ' ''
check 'velvane-cli --strict ' 'a.png b.JPG folder'
check 'velvane-cli --strict a.png ' 'folder'
check 'velvane-cli --aspect ' 'crop pad stretch'
check 'velvane-cli --resample a' 'area'
check 'velvane-cli --assemble folder ' 'a.png folder'
check 'velvane-cli --check ' 'folder'
check 'velvane-cli --check --mod-dir ' 'folder'
check 'velvane-cli --check=f' 'folder'
check 'velvane-cli --check --g' '--game='
check 'velvane-cli --mod-dir ' 'folder'
check 'velvane-cli --mod-dir folder ' 'a.png b.JPG folder'
check 'velvane-cli --mod-dir=folder a.png ' ''
check 'velvane-cli --screen ' ''
check 'velvane-cli --screen 1920x1080 a.png ' 'folder'
check 'velvane-cli --assemble --game valve ' 'a.png folder'
check 'velvane-cli --assemble --mod-dir folder ' 'a.png folder'

# Every long option of --help is offered, and nothing else.
offered=$(complete_line 'velvane-cli --' | tr ' ' '\n' | sed 's/=$//' | sort -u)
listed=$(help_long_options "$cli")
if [[ "$offered" != "$listed" ]]; then
    echo "offered after '--':" $offered
    echo "listed by --help:" $listed
    failures=$((failures + 1))
fi

((failures == 0))
