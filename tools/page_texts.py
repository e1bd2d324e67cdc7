#!/usr/bin/env python3
"""The web page's own words, from the same catalogues as the programs'.

The page is written in Japanese: index.html marks each element whose words
are to be translated with data-l10n (the words to translate: "text" for its
text, or the names of attributes), the page's scripts write theirs as
T('...') or format('...', {...}), and the manifest's description is one
more. Each catalogue po/<language>.po translates them as it does the
programs' texts.

  page_texts.py pot             the page's texts, as a .pot on standard output
                                (the catalogue test adds them to the programs')
  page_texts.py site SITE       writes SITE/texts.js, the page's table of
                                every language, and a manifest per language
"""
import glob
import html.parser
import json
import os
import re
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "assets", "make"))
import words  # noqa: E402  (the catalogue reader the pictures use)

# The words the page names each language by: its own name is the
# translation of this.
LANGUAGE_NAME = "日本語"


class _Marked(html.parser.HTMLParser):
    """The texts of index.html's data-l10n elements, in order."""

    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.texts, self._open, self._depth = [], None, 0

    def handle_starttag(self, tag, attrs):
        if self._open is not None:
            self._depth += 1
            return
        attrs = dict(attrs)
        wanted = (attrs.get("data-l10n") or "").split()
        for name in wanted:
            if name != "text":
                self.texts.append(attrs.get(name) or "")
        if "text" in wanted:
            self._open, self._depth = [], 0

    def handle_endtag(self, tag):
        if self._open is None:
            return
        if self._depth:
            self._depth -= 1
            return
        self.texts.append("".join(self._open))
        self._open = None

    def handle_data(self, data):
        if self._open is not None:
            self._open.append(data)


_JS_STRING = r"'(?:[^'\\\n]|\\.)*'"
_JS_CALL = re.compile(r"\b(?:T|format)\(\s*(" + _JS_STRING + r"(?:\s*\+\s*" + _JS_STRING + r")*)\s*[,)]")


def _js_unquote(literal):
    body = literal[1:-1]
    return re.sub(r"\\(.)", lambda m: {"n": "\n", "t": "\t"}.get(m.group(1), m.group(1)), body)


def page_texts():
    """Every text of the page, once each, in the order they are found."""
    found = []
    parser = _Marked()
    with open(os.path.join(ROOT, "web", "index.html"), encoding="utf-8") as f:
        parser.feed(f.read())
    found += parser.texts
    scripts = sorted(glob.glob(os.path.join(ROOT, "web", "*.js")) +
                     glob.glob(os.path.join(ROOT, "game", "**", "web", "*.js"), recursive=True))
    for path in scripts:
        with open(path, encoding="utf-8") as f:
            for call in _JS_CALL.finditer(f.read()):
                found.append("".join(_js_unquote(s) for s in re.findall(_JS_STRING, call.group(1))))
    found.append(_manifest()["description"])
    found.append(LANGUAGE_NAME)
    for text in found:
        if not text or text != text.strip():
            raise SystemExit(f"page_texts: a marked text is empty or has spaces around it: {text!r}")
    return list(dict.fromkeys(found))


def _manifest():
    with open(os.path.join(ROOT, "web", "manifest.webmanifest"), encoding="utf-8") as f:
        return json.load(f)


def _po_string(text):
    escaped = text.replace("\\", "\\\\").replace('"', '\\"').replace("\t", "\\t")
    lines = escaped.split("\n")
    if len(lines) == 1:
        return f'"{escaped}"'
    parts = [line + "\\n" for line in lines[:-1]] + ([lines[-1]] if lines[-1] else [])
    return '""\n' + "\n".join(f'"{part}"' for part in parts)


def write_pot(out):
    out.write('msgid ""\nmsgstr ""\n"Content-Type: text/plain; charset=UTF-8\\n"\n')
    for text in page_texts():
        out.write(f"\nmsgid {_po_string(text)}\nmsgstr \"\"\n")


def write_site(site):
    texts = page_texts()
    table = {"source": words.SOURCE, "names": {}, "texts": {}}
    manifest = _manifest()
    for language in words.languages():
        if language == words.SOURCE:
            table["names"][language] = LANGUAGE_NAME
            continue
        catalogue = words.read_po(os.path.join(ROOT, "po", language + ".po"))
        # A text the catalogue lacks stays Japanese; the catalogue test says so.
        translated = {text: catalogue[(None, text)] for text in texts if (None, text) in catalogue}
        table["names"][language] = translated.get(LANGUAGE_NAME, language)
        table["texts"][language] = translated
        edition = dict(manifest, lang=language)
        edition["description"] = translated.get(manifest["description"], manifest["description"])
        with open(os.path.join(site, f"manifest.{language}.webmanifest"), "w", encoding="utf-8") as f:
            json.dump(edition, f, ensure_ascii=False, indent=2)
            f.write("\n")
    with open(os.path.join(site, "texts.js"), "w", encoding="utf-8") as f:
        f.write("// Made from po/*.po at the build: the page's texts in every language.\n")
        f.write("window.varnockTexts = " + json.dumps(table, ensure_ascii=False) + ";\n")


def main(argv):
    if len(argv) == 2 and argv[1] == "pot":
        sys.stdout.reconfigure(encoding="utf-8")
        write_pot(sys.stdout)
    elif len(argv) == 3 and argv[1] == "site":
        write_site(argv[2])
    else:
        raise SystemExit("usage: page_texts.py pot | site SITE")


if __name__ == "__main__":
    main(sys.argv)
