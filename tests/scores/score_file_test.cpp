/*
 * Checks the score file code through its public calls: InsertScore ranks a score by counting
 * strictly greater entries, ReadScores unmasks the first forty bytes of score.dat, and WriteScores
 * writes forty masked little-endian bytes. Most write tests set up a table with Fill, write it,
 * then compare the file with MaskedBytes and list leftovers with Strays. The write tests cover
 * kept permissions, read-only files and folders, links, non-regular files, stale temporaries and
 * failures at each step, and each failure must leave the old file whole. The FailedWrite fixture
 * sets a process-wide fault hook, which its TearDown must clear.
 */
#include "scores/score_file.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "scores/score_file_faults.h"
#include "score_bytes.h"
#include "support/test_support.h"

namespace fs = std::filesystem;

namespace {

// Copies the ten entries out so that gtest can compare and print a whole table in one check.
std::vector<int32_t> AsVector(const ScoreTable& table) { return {table, table + 10}; }

void Fill(ScoreTable& table, const std::vector<int32_t>& entries) {
  // Writes from the start of the table; every caller passes exactly ten entries, so the table is
  // filled completely and nothing runs past its end.
  std::copy(entries.begin(), entries.end(), table);
}

// Every file in the folder other than score.dat: a failed or finished write
// must leave no half-written neighbour behind.
std::vector<std::string> Strays(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    // The path is compared by its file name only, so the link named score.dat in the link cases is
    // left out too.
    if (entry.path().filename() != "score.dat") names.push_back(entry.path().filename());
  }
  return names;
}

// Strictly descending with 50 as the lowest, so a score of 50 ties entry 9 and a score of 49 is
// below all ten.
const std::vector<int32_t> kDescending = {900, 800, 700, 600, 500, 400, 300, 200, 100, 50};

}  // namespace

// Because the mask is below 2^24, it never changes the top byte: for 1 the masked bytes end in
// 0x00, as the check further down expects.
TEST(ScoreMask, FitsBelowTwoToTheTwentyFour) { EXPECT_LT(kScoreFileMask, 1u << 24); }

// One table before and after InsertScore, with whether the score was entered; name is shown
// through SCOPED_TRACE when a case fails.
struct InsertCase {
  const char* name;
  std::vector<int32_t> before;
  int32_t score;
  bool entered;
  std::vector<int32_t> after;
};

// The expected tables follow a rank equal to the number of entries strictly greater than the
// score. The score goes in at that index, the entries below move down one, and the last is
// dropped, while a rank of 10 enters nothing. For 650: 900, 800 and 700 are greater, so the rank
// is 3. For 150 in the hand-edited table, only 300 and 200 are greater, so the rank is 2 and 7
// falls out. For -2, seven entries from 5 down to -1 are greater, so the rank is 7.
TEST(InsertScore, RanksByCountingStrictlyGreaterEntries) {
  const std::vector<int32_t> sevens(10, 7);
  const InsertCase cases[] = {
      {"ten equal scores and the same score: it goes on top, the last falls out", sevens, 7,
       true, sevens},
      {"equal to entry 9, lower than the rest: replaces entry 9", kDescending, 50, true,
       {900, 800, 700, 600, 500, 400, 300, 200, 100, 50}},
      {"lower than all ten: not entered", kDescending, 49, false, kDescending},
      {"a new best", kDescending, 1000, true, {1000, 900, 800, 700, 600, 500, 400, 300, 200, 100}},
      {"equal to a middle entry goes above it", kDescending, 500, true,
       {900, 800, 700, 600, 500, 500, 400, 300, 200, 100}},
      {"between two entries", kDescending, 650, true,
       {900, 800, 700, 650, 600, 500, 400, 300, 200, 100}},
      {"zero into a table ending in zero", {9, 8, 7, 6, 5, 4, 3, 2, 1, 0}, 0, true,
       {9, 8, 7, 6, 5, 4, 3, 2, 1, 0}},
      {"hand-edited table out of order: rank counts every greater entry",
       {100, 5, 300, 1, 200, 2, 3, 4, 6, 7}, 150, true, {100, 5, 150, 300, 1, 200, 2, 3, 4, 6}},
      {"negative entries compare as signed", {5, 4, 3, 2, 1, 0, -1, -2, -3, -4}, -2, true,
       {5, 4, 3, 2, 1, 0, -1, -2, -2, -3}},
  };
  for (const InsertCase& c : cases) {
    SCOPED_TRACE(c.name);
    ScoreTable table;
    Fill(table, c.before);
    EXPECT_EQ(InsertScore(table, c.score), c.entered);
    EXPECT_EQ(AsVector(table), c.after);
  }
}

// -1 and INT32_MIN set all four bytes and the sign bit, so a reader that unmasked as unsigned or
// dropped a byte would not round-trip them.
TEST(ReadScores, UnmasksTenLittleEndianEntries) {
  // ReadScores and WriteScores take no path; each test puts score.dat in this player folder and
  // expects it to be found there.
  TempPlayerDir dir;
  std::vector<int32_t> entries = {999999, 123456, 70000, 65536, 4096, 255, 1, 0, -1, INT32_MIN};
  dir.WriteFile("score.dat", MaskedBytes(entries));
  ScoreTable table;
  ASSERT_TRUE(ReadScores(table));
  EXPECT_EQ(AsVector(table), entries);
}

TEST(ReadScores, RejectsMissingEmptyAndShortFiles) {
  TempPlayerDir dir;
  ScoreTable table;
  EXPECT_FALSE(ReadScores(table)) << "missing";
  // A failed read must not create the file.
  EXPECT_FALSE(fs::exists(dir.path() / "score.dat"));
  dir.WriteFile("score.dat", std::vector<uint8_t>{});
  EXPECT_FALSE(ReadScores(table)) << "empty";
  std::vector<uint8_t> shortFile = MaskedBytes(kDescending);
  shortFile.pop_back();
  dir.WriteFile("score.dat", shortFile);
  // One byte short of the forty bytes of a full table is already rejected.
  EXPECT_FALSE(ReadScores(table)) << "39 bytes";
}

TEST(ReadScores, UsesTheFirstFortyBytesOfALongerFile) {
  TempPlayerDir dir;
  std::vector<uint8_t> bytes = MaskedBytes(kDescending);
  // Seven bytes after a full table are not a whole extra entry and must be ignored.
  bytes.insert(bytes.end(), {1, 2, 3, 4, 5, 6, 7});
  dir.WriteFile("score.dat", bytes);
  ScoreTable table;
  ASSERT_TRUE(ReadScores(table));
  EXPECT_EQ(AsVector(table), kDescending);

  // The next write leaves exactly the forty bytes of the table.
  ASSERT_TRUE(WriteScores(table));
  // The write replaces the longer file rather than overwriting its head, so the trailing bytes are
  // gone.
  EXPECT_EQ(FileBytes(dir.path() / "score.dat"), MaskedBytes(kDescending));
}

TEST(WriteScores, WritesFortyMaskedBytesAndKeepsThePlainTable) {
  TempPlayerDir dir;
  // The old file holds ten zeros, so every byte checked below must come from this write.
  dir.WriteFile("score.dat", MaskedBytes(std::vector<int32_t>(10, 0)));
  ScoreTable table;
  Fill(table, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
  ASSERT_TRUE(WriteScores(table));
  std::vector<uint8_t> bytes = FileBytes(dir.path() / "score.dat");
  ASSERT_EQ(bytes.size(), 40u);
  // 1 XOR 0x6B3A95, little-endian.
  EXPECT_EQ((std::vector<uint8_t>(bytes.begin(), bytes.begin() + 4)),
            (std::vector<uint8_t>{0x94, 0x3A, 0x6B, 0x00}));
  EXPECT_EQ(bytes, MaskedBytes({1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
  // Masking works on copies: the caller's table still holds the plain values afterwards.
  EXPECT_EQ(AsVector(table), (std::vector<int32_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
  EXPECT_TRUE(Strays(dir.path()).empty());
}

TEST(WriteScores, KeepsThePermissionsOfTheOldFile) {
  TempPlayerDir dir;
  dir.WriteFile("score.dat", MaskedBytes(kDescending));
  fs::path file = dir.path() / "score.dat";
  // rw-r-----, which differs from a usual default mode, so the replacement has to take its mode
  // from the old file.
  fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  ScoreTable table;
  Fill(table, kDescending);
  ASSERT_TRUE(WriteScores(table));
  EXPECT_EQ(fs::status(file).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

TEST(WriteScores, LeavesAReadOnlyFileAlone) {
  // Root bypasses file permission checks, so the refusal cannot be seen.
  if (geteuid() == 0) GTEST_SKIP() << "root may write any file";
  TempPlayerDir dir;
  dir.WriteFile("score.dat", MaskedBytes(kDescending));
  fs::permissions(dir.path() / "score.dat", fs::perms::owner_read | fs::perms::group_read);
  ScoreTable table;
  Fill(table, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
  // The folder is still writable, but the writer must refuse a file the player cannot write rather
  // than replace it.
  EXPECT_FALSE(WriteScores(table));
  EXPECT_EQ(FileBytes(dir.path() / "score.dat"), MaskedBytes(kDescending));
  EXPECT_TRUE(Strays(dir.path()).empty());
}

TEST(WriteScores, ReadOnlyFolderRewritesTheFileInPlace) {
  if (geteuid() == 0) GTEST_SKIP() << "root may write any folder";
  TempPlayerDir dir;
  dir.WriteFile("score.dat", MaskedBytes(kDescending));
  ScoreTable table;
  ASSERT_TRUE(ReadScores(table));
  ASSERT_TRUE(InsertScore(table, 650));
  // r-x on the folder: no new file can be created beside score.dat, so success here means the
  // existing file was rewritten where it stands.
  fs::permissions(dir.path(), fs::perms::owner_read | fs::perms::owner_exec);
  bool written = WriteScores(table);
  // Restored at once, before the checks, so that the rest of the test and the removal of the
  // folder run on a writable folder.
  fs::permissions(dir.path(), fs::perms::owner_all);
  EXPECT_TRUE(written);
  EXPECT_EQ(FileBytes(dir.path() / "score.dat"),
            MaskedBytes({900, 800, 700, 650, 600, 500, 400, 300, 200, 100}));
  EXPECT_TRUE(Strays(dir.path()).empty());
}

// A FIFO would block the reader for ever and a device node would be
// replaced by the writer: neither is a score file, whether named score.dat
// itself or reached through a link.
TEST(ScoreFile, NothingButARegularFileIsReadOrReplaced) {
  const char* const kinds[] = {"fifo", "folder", "fifo behind a link", "folder behind a link"};
  for (const char* kind : kinds) {
    SCOPED_TRACE(kind);
    TempPlayerDir dir;
    const std::string what = kind;
    // The link cases put the real node at "elsewhere" and make score.dat a relative link to it.
    const fs::path node = dir.path() / (what.find("link") != std::string::npos ? "elsewhere" : "score.dat");
    // find returning 0 means the name starts with "fifo".
    if (what.find("fifo") == 0) {
      ASSERT_EQ(mkfifo(node.c_str(), 0644), 0);
    } else {
      fs::create_directory(node);
    }
    if (node.filename() != "score.dat") fs::create_symlink("elsewhere", dir.path() / "score.dat");
    ScoreTable table;
    // Must return rather than block when opening a FIFO.
    EXPECT_FALSE(ReadScores(table));
    Fill(table, kDescending);
    EXPECT_FALSE(WriteScores(table));
    struct stat info;
    // lstat looks at the node itself, so a node that had been replaced by a regular file or link
    // would fail the type check.
    ASSERT_EQ(lstat(node.c_str(), &info), 0);
    EXPECT_TRUE(what.find("fifo") == 0 ? S_ISFIFO(info.st_mode) : S_ISDIR(info.st_mode));
    if (what.find("folder") == 0) {
      // The writer must not have put anything inside the folder.
      EXPECT_TRUE(fs::is_empty(node));
    }
    // In the link cases, "elsewhere" counts as a stray because only score.dat is excluded; nothing
    // else may be left.
    EXPECT_EQ(Strays(dir.path()).size(), node.filename() == "score.dat" ? 0u : 1u);
  }
}

// A temporary left by a killed write goes at the next write; one a running
// write holds is left to it, and so is every file of the player's that only
// looks like one (the writer's names end in exactly 12 lower-case hex digits).
TEST(WriteScores, RemovesStaleTemporariesOnly) {
  // Only score.dat.new-0123456789af is both well-formed and unlocked, so it is the only file the
  // write may delete.
  TempPlayerDir dir;
  dir.WriteFile("score.dat", MaskedBytes(kDescending));
  dir.WriteFile("score.dat.new-0123456789af", MaskedBytes(kDescending));
  dir.WriteFile("score.dat.new-a1b2c3d4e5f6", MaskedBytes(kDescending));
  // Each name fails the 12-lower-case-hex rule: a word, upper case, 11 or 13 digits, a non-hex g,
  // or a suffix.
  const std::vector<std::string> players = {"score.dat.new-backup", "score.dat.new-a1B2c3", "score.dat.new-players",
                                            "score.dat.new-kept", "score.dat.new-0123456789AF",
                                            "score.dat.new-0123456789a", "score.dat.new-0123456789abc",
                                            "score.dat.new-0123456789ag", "score.dat.new-0123456789ab.tmp"};
  for (const std::string& name : players) dir.WriteFile(name, "mine");
  // An exclusive flock stands in for a write still in progress, which the cleanup must leave
  // alone.
  int held = open((dir.path() / "score.dat.new-a1b2c3d4e5f6").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  // LOCK_NB makes the lock attempt fail at once instead of waiting if the file were already
  // locked.
  ASSERT_EQ(flock(held, LOCK_EX | LOCK_NB), 0);
  ScoreTable table;
  Fill(table, kDescending);
  ASSERT_TRUE(InsertScore(table, 950));
  EXPECT_TRUE(WriteScores(table));
  // Closing the descriptor releases the lock only after WriteScores has run.
  close(held);
  std::vector<std::string> left = Strays(dir.path());
  std::vector<std::string> expected = players;
  // The locked temporary must survive as well; the unlocked one must be gone.
  expected.push_back("score.dat.new-a1b2c3d4e5f6");
  std::sort(left.begin(), left.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(left, expected);
  for (const std::string& name : players) {
    // The player's files are not opened for writing either, so their contents stay "mine".
    EXPECT_EQ(FileBytes(dir.path() / name), (std::vector<uint8_t>{'m', 'i', 'n', 'e'})) << name;
  }
  EXPECT_EQ(FileBytes(dir.path() / "score.dat"),
            MaskedBytes({950, 900, 800, 700, 600, 500, 400, 300, 200, 100}));
}

TEST(WriteScores, RewritesTheTargetOfALinkAndKeepsTheLink) {
  TempPlayerDir dir;
  dir.WriteFile("saves/scores.bin", MaskedBytes(kDescending));
  // A relative link into a subfolder; the rewrite must follow it and not replace the link with a
  // plain file.
  fs::create_symlink("saves/scores.bin", dir.path() / "score.dat");
  ScoreTable table;
  ASSERT_TRUE(ReadScores(table));
  // 900 and 800 are greater than 777, so it lands at index 2.
  ASSERT_TRUE(InsertScore(table, 777));
  ASSERT_TRUE(WriteScores(table));
  EXPECT_TRUE(fs::is_symlink(dir.path() / "score.dat"));
  EXPECT_EQ(FileBytes(dir.path() / "saves/scores.bin"),
            MaskedBytes({900, 800, 777, 700, 600, 500, 400, 300, 200, 100}));
}

// A write that fails after the new file was opened must leave the old table
// whole. The failures come from the system itself (a file-size limit makes
// write() fail part-way, also for root) and from a fault hook at the steps a
// size limit cannot reach.
class FailedWrite : public ::testing::Test {
 protected:
  // The table gets 1000 on top, so it differs from the file, and any written bytes from a failed
  // attempt would show up in the old-file check.
  void SetUp() override {
    dir_.WriteFile("score.dat", MaskedBytes(kDescending));
    Fill(table_, kDescending);
    ASSERT_TRUE(InsertScore(table_, 1000));
  }
  // The fault hook is process-wide, so it is cleared even when a test stops early, or later tests
  // would fail at that step.
  void TearDown() override { SetScoreWriteFaultForTesting(ScoreWriteStep::None); }

  void ExpectOldFileWhole() {
    EXPECT_EQ(FileBytes(dir_.path() / "score.dat"), MaskedBytes(kDescending));
    // The streamed message is only evaluated when the check fails, so front() is only read when
    // Strays is not empty.
    EXPECT_TRUE(Strays(dir_.path()).empty()) << Strays(dir_.path()).front();
    ScoreTable reread;
    // Covers a file that has the right bytes but cannot be read back, for example because it was
    // left without read permission.
    EXPECT_TRUE(ReadScores(reread));
  }

  TempPlayerDir dir_;
  ScoreTable table_;
};

TEST_F(FailedWrite, FileSizeLimitHitPartWayLeavesTheOldFile) {
  struct rlimit saved;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  // Ignoring SIGXFSZ makes write() past the limit fail with an error instead of ending the
  // process.
  auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = saved;
  // Entry i fills bytes 4i to 4i+3, so the 17-byte limit falls inside entry 4 (bytes 16 to 19),
  // the fifth entry.
  small.rlim_cur = 17;   // the write stops inside the fifth entry
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  bool written = WriteScores(table_);
  // Limit and handler are restored before any check, so a failed check does not leave the process
  // limited.
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, previousHandler);
  EXPECT_FALSE(written);
  ExpectOldFileWhole();
}

TEST_F(FailedWrite, InjectedFaultAtEachStepLeavesTheOldFile) {
  for (ScoreWriteStep step : {ScoreWriteStep::Open, ScoreWriteStep::Write, ScoreWriteStep::Sync,
                              ScoreWriteStep::Close, ScoreWriteStep::Rename}) {
    // The step is printed as a number because gtest has no printer for the enum.
    SCOPED_TRACE(static_cast<int>(step));
    SetScoreWriteFaultForTesting(step);
    // Each step fails in turn on the same table_, so a failure must also leave nothing that blocks
    // the next attempt.
    EXPECT_FALSE(WriteScores(table_));
    ExpectOldFileWhole();
  }
  // With the hook cleared, the same table now writes, showing the failed attempts left the file
  // and folder usable.
  SetScoreWriteFaultForTesting(ScoreWriteStep::None);
  EXPECT_TRUE(WriteScores(table_));
  EXPECT_EQ(FileBytes(dir_.path() / "score.dat"),
            MaskedBytes({1000, 900, 800, 700, 600, 500, 400, 300, 200, 100}));
}
