#!/usr/bin/env bash
# The documents made from the tool's option table, held against what
# `rankora-cli --help` lists: the bash completion, run in bash with the
# bash-completion package's functions as a user's shell runs it, and the
# manual page, rendered by man.
#
#   optiondocs_test.sh TOOL COMPLETION [MANPAGE]
set -uo pipefail
tool=$1 completion=$2 manpage=${3:-}
failures=0 passed=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
pass() { passed=$((passed + 1)); }

# Every option --help lists: the names at the start of its option lines
# ("  -h,--help", "  --target-sheet TEXT Needs: --output").
help_options=$("$tool" --help | sed -n 's/^  \(-[^ ]*\).*/\1/p' | tr ',' '\n' | sort -u)
[[ $(wc -l <<<"$help_options") -ge 20 ]] || fail "read too few options from --help: $help_options"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cd "$scratch" || exit 1
touch a.csv b.TSV c.xlsx d.ods e.txt f.svg g.json h.xlsx.bak
mkdir sub

# The words completed after the line's last word, one a line, sorted.
completions() {  # LINE (the word being completed is after the last blank)
    bash --norc --noprofile -c '
        source /usr/share/bash-completion/bash_completion
        source "$1"
        COMP_LINE=$2
        COMP_POINT=${#COMP_LINE}
        read -r -a COMP_WORDS <<<"$COMP_LINE"
        [[ $COMP_LINE == *" " ]] && COMP_WORDS+=("")
        COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
        _rankora_cli rankora-cli "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
        printf "%s\n" "${COMPREPLY[@]}"
    ' _ "$completion" "$1" 2>&1 | sed '/^$/d' | sort
}
check() {  # LINE EXPECTED... (the completions, in any order)
    local line=$1
    shift
    local want got
    want=$(printf '%s\n' "$@" | sed '/^$/d' | sort)
    got=$(completions "$line")
    if [[ $got == "$want" ]]; then
        pass
    else
        fail "completing '$line': want [$(echo $want)], got [$(echo $got)]"
    fi
}

# Every option after "-", and nothing --help does not list.
# shellcheck disable=SC2086
check "rankora-cli -" $help_options
check "rankora-cli --dec" --decimal-separator
# The fixed values of an option, after a blank and after "=".
check "rankora-cli --format " json report summary
check "rankora-cli t.csv --format=r" report
check "rankora-cli --decimal-separator " . ,
check "rankora-cli --adjust b" bonferroni
check "rankora-cli --groups " rows columns
# The tool lists only the links it was built with; "files" is always there.
links=$(completions "rankora-cli --link ")
[[ $links == *files* ]] && pass || fail "--link offers [$links], not files"
# Files by extension (any case), and folders to go on in.
check "rankora-cli " a.csv b.TSV c.xlsx d.ods e.txt sub
check "rankora-cli --plot " f.svg sub
check "rankora-cli a.csv --output " c.xlsx sub
# A text of the user's own: nothing offered, not even files.
check "rankora-cli --alpha "
check "rankora-cli --sheet "

if [[ -n $manpage ]]; then
    # The page renders without a warning of man's and lists every option.
    page=$(MANWIDTH=200 man --warnings -l "$manpage" 2>"$scratch/warnings" | col -b)
    [[ -s $scratch/warnings ]] && fail "man warns about $manpage: $(cat "$scratch/warnings")" || pass
    for option in $help_options; do
        grep -q -e "^ *\(-h, \)\?$option\b" <<<"$page" && pass ||
            fail "the manual page has no paragraph for $option"
    done
    [[ $page == *"RANKORA-CLI(1)"* && $page == *"--target-sheet"* ]] && pass ||
        fail "the manual page does not read as rankora-cli(1)"
fi

echo "$passed passed, $failures failed"
[[ $failures -eq 0 ]]
