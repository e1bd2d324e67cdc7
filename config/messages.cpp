#include "config/messages.h"

#include <cstring>

#include "config/language.h"

namespace {

std::string currentLanguage(kSourceLanguage);
const Catalogue* currentCatalogue = nullptr;

constexpr uint32_t kMagic = 0x950412DEu;

// The n-th 32-bit little-endian word of the catalogue, or 0 past its end.
uint32_t Word(const Catalogue& catalogue, size_t offset) {
  if (offset > catalogue.size || catalogue.size - offset < 4) return 0;
  const uint8_t* p = catalogue.bytes + offset;
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

// The string a table entry (length, offset) describes, when it lies whole
// inside the catalogue with its terminating zero.
const char* Entry(const Catalogue& catalogue, size_t tableOffset) {
  size_t length = Word(catalogue, tableOffset);
  size_t offset = Word(catalogue, tableOffset + 4);
  if (offset >= catalogue.size || catalogue.size - offset <= length) return nullptr;
  const char* text = reinterpret_cast<const char*>(catalogue.bytes + offset);
  return text[length] == '\0' ? text : nullptr;
}

}  // namespace

const char* LookUp(const Catalogue& catalogue, const char* japanese) {
  if (Word(catalogue, 0) != kMagic) return nullptr;
  size_t count = Word(catalogue, 8);
  size_t originals = Word(catalogue, 12);
  size_t translations = Word(catalogue, 16);
  // msgfmt sorts the originals, so the table is searched by halves.
  size_t low = 0, high = count;
  while (low < high) {
    size_t middle = low + (high - low) / 2;
    const char* original = Entry(catalogue, originals + middle * 8);
    if (original == nullptr) return nullptr;
    int order = std::strcmp(original, japanese);
    if (order == 0) return Entry(catalogue, translations + middle * 8);
    if (order < 0) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  return nullptr;
}

const char* Translate(const char* japanese) {
  if (currentCatalogue == nullptr) return japanese;
  const char* translation = LookUp(*currentCatalogue, japanese);
  return translation != nullptr && *translation != '\0' ? translation : japanese;
}

void SetLanguage(const std::string& language) {
  currentLanguage = language;
  currentCatalogue = nullptr;
  for (const Catalogue& catalogue : Catalogues()) {
    if (language == catalogue.language) currentCatalogue = &catalogue;
  }
}

const std::string& CurrentLanguage() { return currentLanguage; }
