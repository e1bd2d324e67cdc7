#include "catalogue_translator.h"

#include "config/language.h"
#include "config/messages.h"

// A null string tells Qt there is no translation, so it keeps the source text.
QString CatalogueTranslator::translate(const char*, const char* sourceText, const char*, int) const {
  if (sourceText == nullptr) return {};
  const char* translation = Translate(sourceText);
  return translation == sourceText ? QString() : QString::fromUtf8(translation);
}

bool CatalogueTranslator::isEmpty() const { return CurrentLanguage() == kSourceLanguage; }
