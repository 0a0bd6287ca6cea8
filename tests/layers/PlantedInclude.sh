#!/usr/bin/env bash
# The layer check passes on the tree and fails on each planted climbing
# include, naming the file.
set -euo pipefail
src=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
check="$src/scripts/check-layers"

"$check" "$src"

# folder, the include planted in it
while read -r dir include; do
  rm -rf "$tmp/tree" && mkdir "$tmp/tree"
  for d in rom text index actions dialogs cli app; do cp -r "$src/$d" "$tmp/tree/"; done
  victim=$(find "$tmp/tree/$dir" -name '*.cpp' | head -n 1)
  printf '#include "%s"\n' "$include" >>"$victim"
  if "$check" "$tmp/tree" 2>"$tmp/err"; then
    echo "a planted #include \"$include\" in $dir/ passed the check" >&2
    exit 1
  fi
  grep -q "${victim#"$tmp/tree/"}" "$tmp/err" || { cat "$tmp/err" >&2; exit 1; }
done <<'CASES'
text actions/Session.h
rom text/Decoder.h
index actions/listing/Listing.h
actions app/EditorHost.h
dialogs app/CEditorDlg.h
cli dialogs/Prompt.h
CASES
echo "planted includes refused"
