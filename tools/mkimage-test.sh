#!/bin/sh
# Command-line checks of quillmark-mkimage: sizes per option, and that bad
# arguments are refused with exit 2 and leave no file behind.
set -u
tool="$1"
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
failures=0

fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

expect_size() {  # size, then the tool's arguments
  size="$1"; shift
  rm -f "$dir/out.smc"
  "$tool" --output "$dir/out.smc" "$@" || { fail "$* exited $?"; return; }
  [ -f "$dir/out.smc" ] || { fail "$*: no file written"; return; }
  actual=$(wc -c <"$dir/out.smc")
  [ "$actual" -eq "$size" ] || fail "$*: $actual bytes, expected $size"
}

expect_refused() {  # the tool's arguments
  rm -f "$dir/out.smc"
  "$tool" "$@" 2>"$dir/err"
  code=$?
  [ "$code" -eq 2 ] || fail "$*: exit $code, expected 2"
  [ -s "$dir/err" ] || fail "$*: no message"
  [ ! -e "$dir/out.smc" ] || fail "$*: wrote a file"
}

expect_size 3146240
expect_size 4194816 --expanded
expect_size 4194816 --stress 0xFFF00
expect_size 3145728 --no-header
expect_size 1018784 --truncate 0xF8BA0
expect_size 3146241 --pad 3146241 --seed 7 --title "MOTHER-2       "

"$tool" --output "$dir/a.smc" --seed 5 && "$tool" --output "$dir/b.smc" --seed 5 &&
  cmp -s "$dir/a.smc" "$dir/b.smc" || fail "one seed gave two images"
[ "$(dd if="$dir/a.smc" bs=1 skip=65984 count=15 2>/dev/null)" = "EARTH BOUND (J)" ] || fail "default title"

expect_refused --output "$dir/out.smc" --bogus
expect_refused --output "$dir/out.smc" --seed 12x
expect_refused --output "$dir/out.smc" --seed -1
expect_refused --output "$dir/out.smc" --seed 0x
expect_refused --output "$dir/out.smc" --seed 4294967296
expect_refused --output "$dir/out.smc" --stress 0x100001
expect_refused --output "$dir/out.smc" --pad ""
expect_refused --output "$dir/out.smc" --truncate
expect_refused --seed 1

[ "$failures" -eq 0 ] && echo "all mkimage checks passed"
[ "$failures" -eq 0 ]
