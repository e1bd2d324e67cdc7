// The player's language: Japanese, the game as designed, or one of the
// languages the message catalogues add. Shared by the game and the volume tool.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// Japanese needs no catalogue: it is the language the texts are written in.
inline constexpr std::string_view kSourceLanguage = "ja";
// The edition for a language the programs do not have.
inline constexpr std::string_view kFallbackLanguage = "en";

// The locale variables gettext reads, each null or empty when unset.
struct LocaleVariables {
  const char* language = nullptr;    // LANGUAGE
  const char* lcAll = nullptr;       // LC_ALL
  const char* lcMessages = nullptr;  // LC_MESSAGES
  const char* lang = nullptr;        // LANG
};

LocaleVariables LocaleFromEnvironment();

// The language code (one of `available`) the variables ask for, in gettext's
// order: the C locale, or none, is Japanese and makes LANGUAGE count for
// nothing, as gettext does; otherwise the first entry of LANGUAGE whose
// language the programs have, or, without LANGUAGE, the locale's language;
// any other language is English.
std::string ChooseLanguage(const LocaleVariables& locale, const std::vector<std::string>& available);

// What the command line says of the language: the value of `--language X` or
// `--language=X` (the last one given), empty when there is none; false, with
// `error` set, when the option has no value or a value not in `available`.
bool ParseLanguageOption(int argc, char** argv, const std::vector<std::string>& available, std::string& language,
                         std::string& error);

// The languages the programs have: Japanese and every compiled catalogue.
std::vector<std::string> AvailableLanguages();

// Sets the programs' language from the command line, or else from the
// environment. False after a usage error, written to standard error.
bool SelectLanguage(int argc, char** argv, const char* program);
