#!/usr/bin/env bash
# Every text the programs can show (marked with Text, Translate or Qt's tr
# in the code), every word of the pictures (T in assets/make) and every text
# of the web page (tools/page_texts.py finds them) has a translation,
# not fuzzy, in every catalogue of po/, and every catalogue holds nothing
# else: xgettext lists the marked texts, msgcmp finds the missing ones and
# msgcomm the unused ones.
set -euo pipefail
source_dir=${1:?usage: catalogues.sh SOURCE_DIR}
cd "$source_dir"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export LC_ALL=C.UTF-8

mapfile -t sources < <(find game config -name '*.cpp' -o -name '*.h' | sort)
xgettext --from-code=UTF-8 --language=C++ -kText -kTranslate -ktr --no-location --sort-output \
  -o "$scratch/code.pot" "${sources[@]}" 2>/dev/null
mapfile -t art < <(find assets/make -name '*.py' | sort)
xgettext --from-code=UTF-8 --language=Python -kT -kT:1,2c --no-location --sort-output \
  -o "$scratch/art.pot" "${art[@]}" 2>/dev/null
python3 tools/page_texts.py pot > "$scratch/page.pot"
msgcat --sort-output -o "$scratch/texts.pot" "$scratch/code.pot" "$scratch/art.pot" "$scratch/page.pot"
count=$(grep -c '^msgid "..*"' "$scratch/texts.pot" || true)
for pot in code art page; do
  grep -q '^msgid "..*"' "$scratch/$pot.pot" || { echo "no marked texts found ($pot)" >&2; exit 1; }
done

status=0
shopt -s nullglob
catalogues=(po/*.po)
[ ${#catalogues[@]} -gt 0 ] || { echo "no catalogue in po/" >&2; exit 1; }
for po in "${catalogues[@]}"; do
  msgfmt --check -o /dev/null "$po" || status=1
  if ! msgcmp "$po" "$scratch/texts.pot" 2>"$scratch/missing"; then
    echo "$po lacks a translation of:" >&2
    cat "$scratch/missing" >&2
    status=1
  fi
  msgcomm --less-than=2 --no-location -o "$scratch/unique.po" "$po" "$scratch/texts.pot"
  if [ -s "$scratch/unique.po" ] && grep -q '^msgid "..*"' "$scratch/unique.po"; then
    echo "$po holds texts the programs do not use:" >&2
    grep '^msgid "..*"' "$scratch/unique.po" >&2
    status=1
  fi
done
[ $status -eq 0 ] && echo "$count texts, each translated in ${#catalogues[@]} catalogue(s)"
exit $status
