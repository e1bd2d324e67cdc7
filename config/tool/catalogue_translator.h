// Qt's translations (tr) answered from the programs' message catalogues, so
// the tool's words are translated in the same po/ files as the game's.
#pragma once

#include <QTranslator>

class CatalogueTranslator : public QTranslator {
 public:
  using QTranslator::QTranslator;
  QString translate(const char* context, const char* sourceText, const char* disambiguation = nullptr,
                    int n = -1) const override;
  bool isEmpty() const override;
};
