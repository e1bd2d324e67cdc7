"""The words drawn into the pictures, in every language the game has.

The pictures are drawn once per language: Japanese into img/, and each
catalogue po/<language>.po into img/<language>/. The art writes its words in
Japanese through T(), which gives them in the language being drawn; the
catalogues are the same ones the programs' messages come from.
"""
import glob
import os

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
SOURCE = "ja"

_current = SOURCE
_catalogues = {}


def _unquote(text):
    """The contents of one quoted .po string."""
    body = text.strip()[1:-1]
    out, i = [], 0
    while i < len(body):
        c = body[i]
        if c == "\\" and i + 1 < len(body):
            i += 1
            out.append({"n": "\n", "t": "\t", '"': '"', "\\": "\\"}.get(body[i], body[i]))
        else:
            out.append(c)
        i += 1
    return "".join(out)


def read_po(path):
    """(msgctxt or None, msgid) -> msgstr of a catalogue, leaving out fuzzy
    and empty ones."""
    entries, fuzzy, field, values = {}, False, None, {}

    def flush():
        if "msgid" in values and values["msgid"] and values.get("msgstr") and not fuzzy:
            entries[(values.get("msgctxt"), values["msgid"])] = values["msgstr"]

    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.strip()
            if not line:
                continue
            if line.startswith("#"):
                if field == "msgstr":
                    flush()
                    values, fuzzy, field = {}, False, None
                if line.startswith("#,") and "fuzzy" in line:
                    fuzzy = True
                continue
            if line.startswith("msgctxt ") or line.startswith("msgid "):
                if field == "msgstr":
                    flush()
                    values, fuzzy = {}, False
                key, _, rest = line.partition(" ")
                field, values[key] = key, _unquote(rest)
            elif line.startswith("msgstr "):
                field, values["msgstr"] = "msgstr", _unquote(line[7:])
            elif line.startswith('"') and field:
                values[field] += _unquote(line)
    flush()
    return entries


def languages():
    """The source language, then every catalogue's, in name order."""
    names = sorted(os.path.splitext(os.path.basename(p))[0]
                   for p in glob.glob(os.path.join(ROOT, "po", "*.po")))
    return [SOURCE] + names


def use(language):
    global _current
    if language != SOURCE and language not in _catalogues:
        _catalogues[language] = read_po(os.path.join(ROOT, "po", language + ".po"))
    _current = language


def current():
    return _current


def T(japanese, context=None):
    """The words in the language being drawn; context tells apart the uses of
    words that other languages say differently (the ranks' 位: 1st, 2nd, 4th).
    A catalogue without them is an error: a picture is never drawn half in
    one language."""
    if _current == SOURCE:
        return japanese
    try:
        return _catalogues[_current][(context, japanese)]
    except KeyError:
        raise SystemExit(f"po/{_current}.po has no translation of {japanese!r} ({context})")
