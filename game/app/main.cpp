#include "app/entry.h"
#include "config/language.h"

// The command line says only the language (--language ja|en); anything else
// on it is left alone, as before.
int main(int argc, char** argv) {
  if (!SelectLanguage(argc, argv, "varnock")) return 2;
  return VarnockMain();
}
