/*
 * Works out the programs' language. A --language option wins, but only if it names an available
 * language; otherwise the locale variables are read in gettext's order. The result is passed to
 * SetLanguage, which selects the matching catalogue. The available languages are Japanese, which
 * needs no catalogue, plus the language of each compiled catalogue.
 */
#include "config/language.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "config/messages.h"

namespace {

bool IsSet(const char* value) { return value != nullptr && *value != '\0'; }

bool IsCLocale(std::string_view locale) {
  // C.UTF-8 and C@modifier count as the C locale too, so they also give Japanese.
  return locale == "C" || locale == "POSIX" || locale.starts_with("C.") || locale.starts_with("C@");
}

// The language part of a locale name or a LANGUAGE entry: "pt" of "pt_BR.UTF-8".
std::string_view LanguagePart(std::string_view name) { return name.substr(0, name.find_first_of("_.@")); }

bool Has(const std::vector<std::string>& available, std::string_view code) {
  for (const std::string& entry : available) {
    if (entry == code) return true;
  }
  return false;
}

}  // namespace

LocaleVariables LocaleFromEnvironment() {
  return {std::getenv("LANGUAGE"), std::getenv("LC_ALL"), std::getenv("LC_MESSAGES"), std::getenv("LANG")};
}

std::string ChooseLanguage(const LocaleVariables& locale, const std::vector<std::string>& available) {
  // LC_ALL outranks LC_MESSAGES, which outranks LANG, and an empty value counts as unset. Example:
  // with LC_ALL empty and LC_MESSAGES set to "fr_FR.UTF-8", the French locale is the one used.
  const char* name = IsSet(locale.lcAll) ? locale.lcAll : IsSet(locale.lcMessages) ? locale.lcMessages : locale.lang;
  if (!IsSet(name) || IsCLocale(name)) return std::string(kSourceLanguage);
  // LANGUAGE is read only for a non-C locale. Example: "de_AT:pt_BR" with only "pt" available
  // skips "de" and returns "pt".
  if (IsSet(locale.language)) {
    std::string_view list = locale.language;
    while (!list.empty()) {
      size_t colon = list.find(':');
      std::string_view code = LanguagePart(list.substr(0, colon));
      if (Has(available, code)) return std::string(code);
      // The last entry has no colon, so the loop ends after it.
      list = colon == std::string_view::npos ? std::string_view() : list.substr(colon + 1);
    }
    // As in gettext, the locale's own language does not count once LANGUAGE is set.
    return std::string(kFallbackLanguage);
  }
  // Without LANGUAGE, "pt_BR.UTF-8" tries "pt" and gives English if "pt" is absent.
  std::string_view code = LanguagePart(name);
  return std::string(Has(available, code) ? code : kFallbackLanguage);
}

bool ParseLanguageOption(int argc, char** argv, const std::vector<std::string>& available, std::string& language,
                         std::string& error) {
  static constexpr std::string_view kOption = "--language";
  language.clear();
  // Every occurrence is checked, so the last one wins, and any bad one fails the whole parse.
  for (int i = 1; i < argc; ++i) {
    std::string_view argument = argv[i];
    std::string_view value;
    if (argument == kOption) {
      if (i + 1 == argc) {
        error = "--language needs a value";
        return false;
      }
      value = argv[++i];
    } else if (argument.starts_with(kOption) && argument[kOption.size()] == '=') {
      // Handles --language=X; an argument such as --languages is skipped because the character
      // after the option name must be '='.
      value = argument.substr(kOption.size() + 1);
    } else {
      continue;
    }
    // Codes must match exactly: --language=pt_BR fails even when "pt" is available, unlike the
    // locale path, which strips the region.
    if (!Has(available, value)) {
      error = "unknown language '" + std::string(value) + "'";
      return false;
    }
    language = value;
  }
  return true;
}

std::vector<std::string> AvailableLanguages() {
  // Japanese comes first, so the usage message lists it first.
  std::vector<std::string> languages{std::string(kSourceLanguage)};
  for (const Catalogue& catalogue : Catalogues()) languages.emplace_back(catalogue.language);
  return languages;
}

bool SelectLanguage(int argc, char** argv, const char* program) {
  std::vector<std::string> available = AvailableLanguages();
  std::string language, error;
  if (!ParseLanguageOption(argc, argv, available, language, error)) {
    std::string choices;
    for (const std::string& code : available) choices += (choices.empty() ? "" : "|") + code;
    std::fprintf(stderr, "%s: %s\nusage: %s [--language %s]\n", program, error.c_str(), program, choices.c_str());
    return false;
  }
  // An empty result from the parse means no option was given, so the environment decides.
  SetLanguage(language.empty() ? ChooseLanguage(LocaleFromEnvironment(), available) : language);
  return true;
}
