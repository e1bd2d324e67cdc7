#!/usr/bin/env bash
# The screenshots in docs/ that varnock-screenshots makes, made again in each
# edition and compared pixel for pixel: the Japanese ones (title.png, ...) and
# the English ones (title-en.png, ...), the level-up banner and the fairies'
# wrong-answer frame among them.
set -euo pipefail
tool=${1:?usage: match_docs.sh VARNOCK_SCREENSHOTS SOURCE_DIR}
source_dir=${2:?usage: match_docs.sh VARNOCK_SCREENSHOTS SOURCE_DIR}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

status=0
for language in ja en; do
  "$tool" --language "$language" "$scratch/$language" >"$scratch/$language.log" 2>&1 ||
    { cat "$scratch/$language.log" >&2; exit 1; }
  count=0
  for made in "$scratch/$language"/*.png; do
    name=$(basename "$made")
    differing=$(compare -metric AE "$made" "$source_dir/docs/$name" null: 2>&1) || true
    if [ "$differing" != 0 ]; then
      echo "docs/$name: $differing pixels differ from the $language edition as it is drawn now" >&2
      status=1
    fi
    count=$((count + 1))
  done
  [ "$count" -ge 7 ] || { echo "only $count screenshots made in $language" >&2; status=1; }
  echo "$language: $count screenshots compared"
done
exit $status
