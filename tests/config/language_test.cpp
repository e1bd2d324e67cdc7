/*
 * Checks how the game picks its message language and finds translated text. ChooseLanguage walks
 * the locale variables in gettext's order against the catalogues on offer, and ParseLanguageOption
 * lets --language override that choice while refusing values with no catalogue. Translate and
 * LookUp then return catalogue text, or the Japanese source string itself. The shared kAvailable
 * list must equal AvailableLanguages(), so a new catalogue changes the expectations here too.
 */
#include "config/language.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "config/messages.h"

namespace {

// Japanese is listed first; the cases below show it as the answer for unset, C and POSIX locales,
// while any other unmatched language falls to English.
const std::vector<std::string> kAvailable{"ja", "en"};

// The four strings stand for LANGUAGE, LC_ALL, LC_MESSAGES and LANG, in the order LocaleVariables
// takes them; nullptr is unset, and "" is treated the same.
struct LocaleCase {
  const char* language;
  const char* lcAll;
  const char* lcMessages;
  const char* lang;
  const char* expected;
};

TEST(Language, ChosenFromTheLocaleInGettextsOrder) {
  // Example: {"fr:de_DE:en_GB", -, -, "ja_JP.UTF-8"} consults LANGUAGE first, where fr and de have
  // no catalogue and en_GB reduces to "en", so English beats LANG's Japanese; with LANG=C the same
  // LANGUAGE is ignored and the answer is "ja".
  const LocaleCase cases[] = {
      {nullptr, nullptr, nullptr, nullptr, "ja"},                 // nothing set
      {"", "", "", "", "ja"},                                     // empty counts as unset
      {nullptr, nullptr, nullptr, "C", "ja"},
      {nullptr, nullptr, nullptr, "POSIX", "ja"},
      {nullptr, nullptr, nullptr, "C.UTF-8", "ja"},
      {nullptr, nullptr, nullptr, "ja_JP.UTF-8", "ja"},
      {nullptr, nullptr, nullptr, "ja", "ja"},
      {nullptr, nullptr, nullptr, "en_US.UTF-8", "en"},
      {nullptr, nullptr, nullptr, "fr_FR.UTF-8", "en"},           // another language: English
      {nullptr, nullptr, nullptr, "jam_JM", "en"},                // not Japanese, though it begins with ja
      {nullptr, nullptr, "en_GB.UTF-8", "ja_JP.UTF-8", "en"},     // LC_MESSAGES before LANG
      {nullptr, "ja_JP.UTF-8", "en_GB.UTF-8", "en_GB.UTF-8", "ja"},  // LC_ALL before both
      {nullptr, "C", nullptr, "en_US.UTF-8", "ja"},
      {"en", nullptr, nullptr, "ja_JP.UTF-8", "en"},              // LANGUAGE before the locale
      {"ja:en", nullptr, nullptr, "en_US.UTF-8", "ja"},
      {"fr:de_DE:en_GB", nullptr, nullptr, "ja_JP.UTF-8", "en"},  // the first language there is
      {"fr:de", nullptr, nullptr, "ja_JP.UTF-8", "en"},           // none there is: English
      {"en", nullptr, nullptr, "C", "ja"},                        // the C locale ignores LANGUAGE
      {"en", nullptr, nullptr, nullptr, "ja"},
      {":ja:", nullptr, nullptr, "de_DE", "ja"},
  };
  for (const LocaleCase& c : cases) {
    LocaleVariables locale{c.language, c.lcAll, c.lcMessages, c.lang};
    // Unset variables print as "-" so a failing case can be told apart from one with an empty
    // string.
    EXPECT_EQ(ChooseLanguage(locale, kAvailable), c.expected)
        << "LANGUAGE=" << (c.language ? c.language : "-") << " LC_ALL=" << (c.lcAll ? c.lcAll : "-")
        << " LC_MESSAGES=" << (c.lcMessages ? c.lcMessages : "-") << " LANG=" << (c.lang ? c.lang : "-");
  }
}

TEST(Language, AThirdCatalogueIsChosenForItsLanguage) {
  const std::vector<std::string> available{"ja", "en", "fr"};
  // A region suffix is dropped to match a catalogue, so fr_CA finds "fr"; an unmatched language
  // still falls to "en", not to the first catalogue.
  EXPECT_EQ(ChooseLanguage({nullptr, nullptr, nullptr, "fr_CA.UTF-8"}, available), "fr");
  EXPECT_EQ(ChooseLanguage({"de:fr", nullptr, nullptr, "de_DE"}, available), "fr");
  EXPECT_EQ(ChooseLanguage({nullptr, nullptr, nullptr, "de_DE"}, available), "en");
}

// arguments is the whole argv, program name included; only one of language and error is checked,
// chosen by ok.
struct OptionCase {
  std::vector<const char*> arguments;
  bool ok;
  const char* language;
  const char* error;
};

TEST(Language, TheOptionWinsAndBadValuesAreRefused) {
  // The option name must match exactly, so "--languages" is left alone, and values are
  // case-sensitive, so "EN" is refused.
  const OptionCase cases[] = {
      {{"varnock"}, true, "", ""},
      {{"varnock", "--language", "en"}, true, "en", ""},
      {{"varnock", "--language=ja"}, true, "ja", ""},
      {{"varnock", "--language", "ja", "--language", "en"}, true, "en", ""},  // the last one given
      {{"varnock", "-platform", "xcb", "--language", "en"}, true, "en", ""},  // others left alone
      {{"varnock", "--language"}, false, "", "--language needs a value"},
      {{"varnock", "--language", "fr"}, false, "", "unknown language 'fr'"},
      {{"varnock", "--language="}, false, "", "unknown language ''"},
      {{"varnock", "--language", "EN"}, false, "", "unknown language 'EN'"},
      {{"varnock", "--languages", "en"}, true, "", ""},
  };
  for (const OptionCase& c : cases) {
    std::vector<char*> argv;
    for (const char* argument : c.arguments) argv.push_back(const_cast<char*>(argument));
    // Seeded with "stale" so the no-option case proves the parser writes "" rather than leaving
    // the caller's value.
    std::string language = "stale", error;
    // argv is built as char* because the parser takes a mutable argv like main's.
    bool ok = ParseLanguageOption(static_cast<int>(argv.size()), argv.data(), kAvailable, language, error);
    std::string line;
    for (const char* argument : c.arguments) line += std::string(argument) + " ";
    EXPECT_EQ(ok, c.ok) << line;
    if (ok) {
      EXPECT_EQ(language, c.language) << line;
    } else {
      EXPECT_EQ(error, c.error) << line;
    }
  }
}

TEST(Messages, EnglishComesFromItsCatalogueAndJapaneseIsTheTextItself) {
  // Pins the built-in catalogue list, so the English lookups below are certain to have a
  // catalogue.
  ASSERT_EQ(AvailableLanguages(), kAvailable);
  const char* text = Text("画像の読み込みに失敗しました");
  SetLanguage("ja");
  // In Japanese the very same pointer comes back, not a copy of the text.
  EXPECT_EQ(Translate(text), text);
  SetLanguage("en");
  EXPECT_STREQ(Translate(text), "A picture could not be loaded");
  EXPECT_STREQ(Translate(Text("エラー")), "Error");
  const char* unknown = "カタログにない文";
  // A text missing from the catalogue is returned as the same pointer even in English.
  EXPECT_EQ(Translate(unknown), unknown);
  // The language is global state; restoring "ja" keeps later tests on the default.
  SetLanguage("ja");
  EXPECT_EQ(CurrentLanguage(), "ja");
}

TEST(Messages, ADamagedCatalogueFindsNothing) {
  const Catalogue& english = Catalogues()[0];
  ASSERT_STREQ(english.language, "en");
  ASSERT_NE(LookUp(english, "エラー"), nullptr);
  // Every shortened copy either finds the whole translation or nothing.
  for (size_t size = 0; size < english.size; ++size) {
    std::vector<uint8_t> bytes(english.bytes, english.bytes + size);
    Catalogue cut{"en", bytes.data(), bytes.size()};
    const char* found = LookUp(cut, "エラー");
    if (found != nullptr) {
      EXPECT_STREQ(found, "Error") << size;
    }
  }
  std::vector<uint8_t> bytes(english.bytes, english.bytes + english.size);
  // Inverting every bit of the first byte must make the whole catalogue unreadable rather than
  // misread.
  bytes[0] ^= 0xFF;
  EXPECT_EQ(LookUp({"en", bytes.data(), bytes.size()}, "エラー"), nullptr);
}

}  // namespace
