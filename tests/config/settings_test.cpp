/*
 * Exercises reading and writing the volume file. ReadVolumeSettings takes BGM and SE volumes from
 * the [Settings] section of an INI file, with defaults 10 and 50. WriteVolumeSettings rewrites
 * only that section and keeps the rest of the file, its permissions, a symbolic link and a byte
 * order mark. BuildSettingsPath names setting.ini in the current directory, and the tests read
 * back through it what dir.WriteFile placed in the temporary folder. Write tests list the folder
 * afterwards, so a write must leave nothing beside the file; failure tests check that the original
 * survives untouched.
 */
#include "config/settings.h"

#include <fcntl.h>
#include <sys/file.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "support/test_support.h"

namespace fs = std::filesystem;

namespace {

// Reads in binary so \r\n survives and the file can be compared byte for byte.
std::string Slurp(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Sorted names make the comparison independent of directory order; it proves that no temporary or
// backup file was left.
std::vector<std::string> FolderEntries(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Whether permission bits stop this process (root ignores them).
bool PermissionsBind(const fs::path& folder) {
  // Opens a read-only probe for writing; success means permission bits do not bind. The probe is
  // made writable again and removed, so the folder stays empty for the test.
  fs::path probe = folder / "probe";
  std::ofstream(probe) << "x";
  chmod(probe.c_str(), 0444);
  int fd = open(probe.c_str(), O_WRONLY);
  if (fd >= 0) close(fd);
  chmod(probe.c_str(), 0644);
  fs::remove(probe);
  return fd < 0;
}

// name becomes the gtest parameter name, so it must be letters, digits and underscores only.
struct ReadCase {
  const char* name;
  std::optional<std::string> file;  // none: no setting.ini at all
  int32_t bgm;
  int32_t se;
};

class SettingsRead : public testing::TestWithParam<ReadCase> {};

TEST_P(SettingsRead, GivesValuesOrDefaults) {
  TempPlayerDir dir;
  const ReadCase& c = GetParam();
  if (c.file) dir.WriteFile("setting.ini", *c.file);
  VolumeSettings read = ReadVolumeSettings(BuildSettingsPath());
  EXPECT_EQ(read.bgmVolume, c.bgm);
  EXPECT_EQ(read.seVolume, c.se);
}

// Rules shown here: section and key names match in any case, values out of the 0–255 range are
// kept as read, and the first of two entries wins, yet a later [Settings] section is still read. A
// line padded with 5000 spaces is dropped whole rather than trimmed, and numbers saturate at the
// int32 limits.
INSTANTIATE_TEST_SUITE_P(
    Cases, SettingsRead,
    testing::Values(
        ReadCase{"NoFile", std::nullopt, 10, 50},
        ReadCase{"EmptyFile", "", 10, 50},
        ReadCase{"OnlyBgm200", "[Settings]\r\nBGMVolume=200\r\n", 200, 50},
        ReadCase{"WrittenByTool", "[Settings]\r\nBGMVolume=0\r\nSEVolume=255\r\n", 0, 255},
        ReadCase{"OtherCase", "[settings]\nbgmvolume=7\nSEVOLUME=8\n", 7, 8},
        ReadCase{"OutOfRangeKeptAsRead", "[Settings]\nBGMVolume=256\nSEVolume=300\n", 256, 300},
        ReadCase{"SectionMissing", "[Other]\nBGMVolume=1\nSEVolume=2\n", 10, 50},
        ReadCase{"KeysOutsideAnySection", "BGMVolume=1\n[Settings]\nSEVolume=2\n", 10, 2},
        ReadCase{"KeysOfALaterSectionIgnored", "[Settings]\nBGMVolume=1\n[Keys]\nSEVolume=2\n", 1, 50},
        ReadCase{"SpacesAroundNamesAndValues", " [ Settings ] \r\n  BGMVolume = 12 \r\n\tSEVolume\t=\t34\r\n", 12, 34},
        ReadCase{"CommentsAndBlankLines", "; BGMVolume=1\n\n[Settings]\n\n;SEVolume=2\n  ; BGMVolume=3\nSEVolume=4", 10, 4},
        ReadCase{"FirstOfTwoEntriesCounts", "[Settings]\nBGMVolume=1\nBGMVolume=2\n", 1, 50},
        ReadCase{"SecondSettingsSectionRead", "[Settings]\nBGMVolume=1\n[x]\n[SETTINGS]\nSEVolume=9\n", 1, 9},
        ReadCase{"ByteOrderMark", "\xEF\xBB\xBF[Settings]\r\nBGMVolume=33\r\n", 33, 50},
        ReadCase{"OverlongLineIsNoEntry",
                 "[Settings]\nBGMVolume=" + std::string(5000, ' ') + "7\nSEVolume=3\n", 10, 3},
        ReadCase{"LineWithoutEquals", "[Settings]\nBGMVolume\nSEVolume=5\n", 10, 5},
        // Odd entries: the sign and leading digits count; no digits is the default.
        ReadCase{"EmptyValueIsDefault", "[Settings]\nBGMVolume=\nSEVolume=\n", 10, 50},
        ReadCase{"WordIsDefault", "[Settings]\nBGMVolume=loud\nSEVolume=x1\n", 10, 50},
        ReadCase{"NegativeKept", "[Settings]\nBGMVolume=-5\nSEVolume=-0\n", -5, 0},
        ReadCase{"PlusSignAccepted", "[Settings]\nBGMVolume=+7\n", 7, 50},
        ReadCase{"SignWithoutDigitsIsDefault", "[Settings]\nBGMVolume=- 5\nSEVolume=+\n", 10, 50},
        ReadCase{"TrailingTextIgnored", "[Settings]\nBGMVolume=200abc\nSEVolume=12.7\n", 200, 12},
        ReadCase{"LeadingZeros", "[Settings]\nBGMVolume=0077\n", 77, 50},
        ReadCase{"HugeSaturates", "[Settings]\nBGMVolume=99999999999999999999\nSEVolume=-99999999999\n",
                 INT32_MAX, INT32_MIN},
        ReadCase{"Int32Limits", "[Settings]\nBGMVolume=2147483647\nSEVolume=-2147483648\n", INT32_MAX, INT32_MIN}),
    [](const testing::TestParamInfo<ReadCase>& info) { return info.param.name; });

// before is the file's text ahead of the write (none means no file); after is the exact byte text
// expected.
struct WriteCase {
  const char* name;
  std::optional<std::string> before;
  VolumeSettings values;
  std::string after;
};

class SettingsWrite : public testing::TestWithParam<WriteCase> {};

TEST_P(SettingsWrite, ReplacesTheSectionOnly) {
  TempPlayerDir dir;
  const WriteCase& c = GetParam();
  if (c.before) dir.WriteFile("setting.ini", *c.before);
  // After the write the values must read back unchanged, and the folder must hold only
  // setting.ini.
  ASSERT_TRUE(WriteVolumeSettings(BuildSettingsPath(), c.values));
  EXPECT_EQ(Slurp(dir.path() / "setting.ini"), c.after);
  VolumeSettings back = ReadVolumeSettings(BuildSettingsPath());
  EXPECT_EQ(back.bgmVolume, c.values.bgmVolume);
  EXPECT_EQ(back.seVolume, c.values.seVolume);
  EXPECT_EQ(FolderEntries(dir.path()), std::vector<std::string>{"setting.ini"});
}

// The written section always uses [Settings] and \r\n, while other lines keep their own endings.
// Extra keys in the section are dropped, a second settings section is merged into the first, and a
// last line without a newline gets "\r\n" before the appended section.
INSTANTIATE_TEST_SUITE_P(
    Cases, SettingsWrite,
    testing::Values(
        WriteCase{"FromNothing", std::nullopt, {10, 50}, "[Settings]\r\nBGMVolume=10\r\nSEVolume=50\r\n"},
        WriteCase{"EmptyFile", "", {1, 2}, "[Settings]\r\nBGMVolume=1\r\nSEVolume=2\r\n"},
        WriteCase{"OutOfRangeAndNegative", "[Settings]\r\nBGMVolume=1\r\nSEVolume=2\r\n", {300, -5},
                  "[Settings]\r\nBGMVolume=300\r\nSEVolume=-5\r\n"},
        WriteCase{"ExtraEntriesDroppedOtherSectionsKept",
                  "[Video]\nMode=1\n[settings]\nsevolume=3\nExtra=9\nBGMVolume=4\n[Keys]\r\nZ=1\r\n", {200, 100},
                  "[Video]\nMode=1\n[Settings]\r\nBGMVolume=200\r\nSEVolume=100\r\n[Keys]\r\nZ=1\r\n"},
        WriteCase{"SectionAppendedAfterLastLine", "; mine\n[Video]\nMode=1", {5, 6},
                  "; mine\n[Video]\nMode=1\r\n[Settings]\r\nBGMVolume=5\r\nSEVolume=6\r\n"},
        WriteCase{"CommentAboveNextSectionKept",
                  "[Settings]\nBGMVolume=1\n; dropped\nSEVolume=2\n\n; about keys\n[Keys]\nZ=1\n", {3, 4},
                  "[Settings]\r\nBGMVolume=3\r\nSEVolume=4\r\n\n; about keys\n[Keys]\nZ=1\n"},
        WriteCase{"SecondSettingsSectionMerged", "[Settings]\nBGMVolume=1\n[A]\na=1\n[SETTINGS]\nSEVolume=2\n[B]\n",
                  {7, 8}, "[Settings]\r\nBGMVolume=7\r\nSEVolume=8\r\n[A]\na=1\n[B]\n"},
        WriteCase{"ByteOrderMarkKept", "\xEF\xBB\xBF[Settings]\r\nBGMVolume=1\r\n", {2, 3},
                  "\xEF\xBB\xBF[Settings]\r\nBGMVolume=2\r\nSEVolume=3\r\n"}),
    [](const testing::TestParamInfo<WriteCase>& info) { return info.param.name; });

TEST(SettingsPath, IsTheCurrentDirectoryAndFileName) {
  TempPlayerDir dir;
  EXPECT_EQ(BuildSettingsPath(), fs::current_path().string() + "/setting.ini");
}

TEST(SettingsFile, FifoOrFolderOfThatNameIsNoFile) {
  TempPlayerDir dir;
  // Reading must return defaults without waiting for a writer on the FIFO, and writing must refuse
  // it; a folder of that name is likewise refused and left in place.
  ASSERT_EQ(mkfifo("setting.ini", 0644), 0);
  VolumeSettings read = ReadVolumeSettings(BuildSettingsPath());  // must not block
  EXPECT_EQ(read.bgmVolume, 10);
  EXPECT_FALSE(WriteVolumeSettings(BuildSettingsPath(), {1, 2}));
  fs::remove("setting.ini");
  fs::create_directory("setting.ini");
  EXPECT_EQ(ReadVolumeSettings(BuildSettingsPath()).seVolume, 50);
  EXPECT_FALSE(WriteVolumeSettings(BuildSettingsPath(), {1, 2}));
  EXPECT_TRUE(fs::is_directory("setting.ini"));
}

TEST(SettingsWriteFailure, ReadOnlyFileOrFolderLeavesTheFileAsItWas) {
  TempPlayerDir dir;
  // The skip applies to root, whose writes ignore the 0444 and 0555 modes set below.
  if (!PermissionsBind(dir.path())) GTEST_SKIP() << "permission bits do not stop this user (root)";
  const std::string original = "[Settings]\nBGMVolume=1\n";
  dir.WriteFile("setting.ini", original);
  const fs::path file = dir.path() / "setting.ini";

  // With a read-only file the write must fail without changing either the content or the 0444
  // mode.
  chmod(file.c_str(), 0444);
  EXPECT_FALSE(WriteVolumeSettings(file.string(), {2, 3}));
  EXPECT_EQ(Slurp(file), original);
  EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, fs::perms(0444));
  chmod(file.c_str(), 0644);

  // With a read-only folder nothing can be created beside the file, so the write fails; the
  // folder's mode is restored before the checks so it is writable again when the test ends.
  chmod(dir.path().c_str(), 0555);
  EXPECT_FALSE(WriteVolumeSettings(file.string(), {2, 3}));
  chmod(dir.path().c_str(), 0755);
  EXPECT_EQ(Slurp(file), original);
  EXPECT_EQ(FolderEntries(dir.path()), std::vector<std::string>{"setting.ini"});
}

TEST(SettingsWriteFailure, MissingFolderGivesFalse) {
  TempPlayerDir dir;
  // The writer does not create missing parent folders.
  EXPECT_FALSE(WriteVolumeSettings((dir.path() / "gone" / "setting.ini").string(), {1, 2}));
  EXPECT_FALSE(fs::exists(dir.path() / "gone"));
}

TEST(SettingsWriteKeeps, FilePermissions) {
  TempPlayerDir dir;
  dir.WriteFile("setting.ini", "[Settings]\nBGMVolume=1\n");
  const fs::path file = dir.path() / "setting.ini";
  chmod(file.c_str(), 0640);
  ASSERT_TRUE(WriteVolumeSettings(file.string(), {2, 3}));
  EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, fs::perms(0640));
}

TEST(SettingsWriteKeeps, NewFileFollowsTheUmask) {
  TempPlayerDir dir;
  // With umask 022 a new file gets 0666 & ~022 = 0644; the old umask is restored before the
  // assertion so a failure cannot leak it into other tests.
  mode_t previous = umask(022);
  bool written = WriteVolumeSettings(BuildSettingsPath(), {1, 2});
  umask(previous);
  ASSERT_TRUE(written);
  EXPECT_EQ(fs::status(dir.path() / "setting.ini").permissions() & fs::perms::all, fs::perms(0644));
}

TEST(SettingsWriteKeeps, SymbolicLinkAndWritesItsTarget) {
  TempPlayerDir dir;
  fs::create_directory(dir.path() / "shared");
  dir.WriteFile("shared/real.ini", "[Other]\r\nx=1\r\n");
  fs::create_symlink("shared/real.ini", dir.path() / "setting.ini");
  // The link is kept and its target rewritten; the section is appended after the target's own
  // \r\n, and no temporary is left in shared/.
  ASSERT_TRUE(WriteVolumeSettings(BuildSettingsPath(), {20, 30}));
  EXPECT_TRUE(fs::is_symlink(dir.path() / "setting.ini"));
  EXPECT_EQ(Slurp(dir.path() / "shared/real.ini"), "[Other]\r\nx=1\r\n[Settings]\r\nBGMVolume=20\r\nSEVolume=30\r\n");
  EXPECT_EQ(FolderEntries(dir.path() / "shared"), std::vector<std::string>{"real.ini"});
}

TEST(SettingsWriteKeeps, DanglingLinkCreatesItsTarget) {
  TempPlayerDir dir;
  fs::create_symlink("elsewhere.ini", dir.path() / "setting.ini");
  // A dangling link's target is created, resolved relative to the link's folder.
  ASSERT_TRUE(WriteVolumeSettings(BuildSettingsPath(), {1, 2}));
  EXPECT_TRUE(fs::is_symlink(dir.path() / "setting.ini"));
  EXPECT_EQ(Slurp(dir.path() / "elsewhere.ini"), "[Settings]\r\nBGMVolume=1\r\nSEVolume=2\r\n");
}

// A value left alone goes back as the file had it; a kept text that no longer
// reads as the value written, or that could break its line, does not.
TEST(SettingsWrite, KeptTextsOnlyWhereTheyReadAsTheValue) {
  // bgmLine is the line as the file has it, written the values passed to the write, and
  // expectedBgm the line expected afterwards.
  struct Case {
    const char* name;
    std::string bgmLine;
    VolumeSettings written;
    std::string expectedBgm;
  };
  const Case cases[] = {
      {"beyond 32 bits", "BGMVolume=99999999999", {INT32_MAX, 50}, "BGMVolume=99999999999"},
      {"below 32 bits", "BGMVolume=-99999999999", {INT32_MIN, 50}, "BGMVolume=-99999999999"},
      {"trailing text", "BGMVolume=  +200abc ", {200, 50}, "BGMVolume=+200abc"},
      {"value changed", "BGMVolume=99999999999", {7, 50}, "BGMVolume=7"},
      {"no digits: the default", "BGMVolume=loud", {10, 50}, "BGMVolume=10"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempPlayerDir dir;
    dir.WriteFile("setting.ini", "[Settings]\n" + c.bgmLine + "\n");
    VolumeTexts texts;
    // This overload also captures the raw value texts; SE is absent from the file, so its text is
    // empty.
    VolumeSettings read = ReadVolumeSettings(BuildSettingsPath(), texts);
    EXPECT_EQ(texts.se, "");
    // Traces: 99999999999 saturates to INT32_MAX, and writing INT32_MAX puts the kept text back; "
    // +200abc " is kept trimmed as "+200abc"; 7 differs from what the text reads as, so "7" is
    // written; "loud" reads as the default 10 but has no digits, so "10" is written.
    ASSERT_TRUE(WriteVolumeSettings(BuildSettingsPath(), c.written, texts));
    EXPECT_EQ(Slurp(dir.path() / "setting.ini"), "[Settings]\r\n" + c.expectedBgm + "\r\nSEVolume=50\r\n");
    // Only an unchanged value can promise that a reread gives the same number.
    if (c.written.bgmVolume == read.bgmVolume) {
      EXPECT_EQ(ReadVolumeSettings(BuildSettingsPath()).bgmVolume, read.bgmVolume);
    }
  }
  // "5\x01" would read as 5, yet its control byte makes the writer use the plain number.
  VolumeTexts control{"5\x01", "6"};
  TempPlayerDir dir;
  ASSERT_TRUE(WriteVolumeSettings(BuildSettingsPath(), {5, 6}, control));
  EXPECT_EQ(Slurp(dir.path() / "setting.ini"), "[Settings]\r\nBGMVolume=5\r\nSEVolume=6\r\n");
}

// A temporary left by a killed write goes at the next write; one a running
// write holds is left to it, and so is anything not named as ours.
TEST(SettingsWrite, RemovesStaleTemporariesOnly) {
  TempPlayerDir dir;
  // Two names follow the .setting.ini.<12 hex digits>.tmp pattern; "backup" does not, so it must
  // be kept whatever its age.
  dir.WriteFile(".setting.ini.0123456789ab.tmp", "[Settings]\r\n");
  dir.WriteFile(".setting.ini.abcdefabcdef.tmp", "[Settings]\r\n");
  dir.WriteFile(".setting.ini.backup.tmp", "x");
  int held = open((dir.path() / ".setting.ini.abcdefabcdef.tmp").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  // An exclusive lock on this one marks it as held by a running write, so only the unlocked
  // 0123456789ab file may be removed.
  ASSERT_EQ(flock(held, LOCK_EX | LOCK_NB), 0);
  EXPECT_TRUE(WriteVolumeSettings(BuildSettingsPath(), {1, 2}));
  // The lock is released only after the write, so it is held throughout.
  close(held);
  EXPECT_EQ(FolderEntries(dir.path()), (std::vector<std::string>{".setting.ini.abcdefabcdef.tmp",
                                                                  ".setting.ini.backup.tmp", "setting.ini"}));
}

TEST(SettingsWriteFailure, LinkLoopGivesFalse) {
  TempPlayerDir dir;
  // A link pointing at itself: the write fails and the read falls back to the default 10.
  fs::create_symlink("setting.ini", dir.path() / "setting.ini");
  EXPECT_FALSE(WriteVolumeSettings(BuildSettingsPath(), {1, 2}));
  EXPECT_EQ(ReadVolumeSettings(BuildSettingsPath()).bgmVolume, 10);
}

}  // namespace
