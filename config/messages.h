// The texts the programs show, in the player's language. The texts are
// written in Japanese in the code; each other language is a gettext catalogue
// in po/, compiled by msgfmt and built into the programs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

// One compiled catalogue: msgfmt's output for po/<language>.po.
struct Catalogue {
  const char* language;
  const uint8_t* bytes;
  size_t size;
};

// The catalogues built into the program, by language code.
std::span<const Catalogue> Catalogues();

// Marks a text for the catalogues where it is written down; it is translated
// where it is shown, by Translate.
constexpr const char* Text(const char* japanese) { return japanese; }

// The text in the current language; the text itself in Japanese, and when the
// catalogue lacks it.
const char* Translate(const char* japanese);

// The current language: "ja" until set.
void SetLanguage(const std::string& language);
const std::string& CurrentLanguage();

// The translation of `japanese` in a compiled catalogue, or null.
const char* LookUp(const Catalogue& catalogue, const char* japanese);
