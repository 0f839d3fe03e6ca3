#!/bin/sh
# Checks pendrel-cli's man page: groff finds nothing to warn about, and every
# command the program's --help names has its entry in the page.
# usage: manpage_test.sh <pendrel-cli> <pendrel-cli.1>
set -eu
fail() { echo "FAIL: $*"; exit 1; }
warnings=$(groff -man -ww -z "$2" 2>&1) || fail "groff failed: $warnings"
[ -z "$warnings" ] || fail "groff warns: $warnings"
commands=$("$1" --help | sed -n '/^Commands:/,/^$/p' | awk 'NF > 1 { print $1 }')
[ -n "$commands" ] || fail "no commands in --help"
for command in $commands; do
  # Each command has a tagged paragraph under COMMANDS: ".B name" or ".BI name ...".
  grep -Eq "^\.BI? \"?$command( |\"|\$)" "$2" || fail "the page does not describe '$command'"
done
for section in NAME SYNOPSIS DESCRIPTION COMMANDS OPTIONS "EXIT STATUS" FILES ENVIRONMENT NOTES EXAMPLES; do
  grep -q "^\.SH \"\{0,1\}$section" "$2" || fail "no $section section"
done
echo "man page: passed"
