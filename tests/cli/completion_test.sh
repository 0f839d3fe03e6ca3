#!/usr/bin/env bash
# Checks pendrel-cli's bash completion: bash sources the script and its
# function is called as bash would, with COMP_WORDS and COMP_CWORD set.
# usage: completion_test.sh <pendrel-cli.bash>
set -euo pipefail
# The bash-completion package's helpers, when installed, as in a login shell.
for lib in /usr/share/bash-completion/bash_completion; do
  [ -r "$lib" ] && source "$lib"
done
source "$1"
fail() { echo "FAIL: $*"; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
touch backup-one.bin backup-two.bin

# complete_words WORD... : the replies for the last word.
complete_words() {
  COMP_WORDS=("$@")
  COMP_CWORD=$(( ${#COMP_WORDS[@]} - 1 ))
  COMP_LINE="${COMP_WORDS[*]}"
  COMP_POINT=${#COMP_LINE}
  COMPREPLY=()
  _pendrel_cli pendrel-cli "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD-1]}"
  printf '%s\n' "${COMPREPLY[@]}" | sort | tr '\n' ' '
}

complete -p pendrel-cli | grep -q _pendrel_cli || fail "no completion registered"
[ "$(complete_words pendrel-cli '')" = "--help add backup code list restore " ] \
  || fail "commands: $(complete_words pendrel-cli '')"
[ "$(complete_words pendrel-cli re)" = "restore " ] || fail "prefix: $(complete_words pendrel-cli re)"
[ "$(complete_words pendrel-cli list --)" = "--help --json --password-file " ] \
  || fail "list options: $(complete_words pendrel-cli list --)"
[ "$(complete_words pendrel-cli backup --f)" = "--force " ] \
  || fail "backup options: $(complete_words pendrel-cli backup --f)"
[ "$(complete_words pendrel-cli backup back)" = "backup-one.bin backup-two.bin " ] \
  || fail "backup file: $(complete_words pendrel-cli backup back)"
[ "$(complete_words pendrel-cli list --password-file backup-t)" = "backup-two.bin " ] \
  || fail "password file: $(complete_words pendrel-cli list --password-file backup-t)"
[ -z "$(complete_words pendrel-cli code back | tr -d " ")" ] || fail "code offers files"
echo "completion: passed"
