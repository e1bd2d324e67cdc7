// The second-instance lock: refused while held, free again when its holder
// ends in any way, and safe against links and shared folders.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "kit/sdl/sdl.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;

// Points XDG_RUNTIME_DIR at a fresh private folder for the test's lifetime.
class LockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const char* old = std::getenv("XDG_RUNTIME_DIR")) previous_ = old;
    runtime_ = folder_.path() / "run";
    fs::create_directory(runtime_);
    chmod(runtime_.c_str(), 0700);
    setenv("XDG_RUNTIME_DIR", runtime_.c_str(), 1);
  }
  void TearDown() override {
    if (previous_) {
      setenv("XDG_RUNTIME_DIR", previous_->c_str(), 1);
    } else {
      unsetenv("XDG_RUNTIME_DIR");
    }
  }
  TempPlayerDir folder_;
  fs::path runtime_;
  std::optional<std::string> previous_;
};

TEST_F(LockTest, SecondLockIsRefusedUntilTheFirstIsReleased) {
  EXPECT_EQ(kit::InstanceLockFolder(), runtime_.string());
  int first = kit::AcquireInstanceLock("Varnock");
  ASSERT_GE(first, 0);
  EXPECT_EQ(kit::AcquireInstanceLock("Varnock"), -1);
  int other = kit::AcquireInstanceLock("Other title");   // another title, another lock
  EXPECT_GE(other, 0);
  kit::ReleaseInstanceLock(first);
  int again = kit::AcquireInstanceLock("Varnock");
  EXPECT_GE(again, 0);
  kit::ReleaseInstanceLock(again);
  kit::ReleaseInstanceLock(other);
  struct stat info{};
  ASSERT_EQ(stat((runtime_ / "Varnock.instance.lock").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

// Deleting the lock file under a holder does not free the lock: the next
// copy makes a new file, but the holder's socket still stands.
TEST_F(LockTest, LockHoldsAfterItsFileIsDeleted) {
  int first = kit::AcquireInstanceLock("Varnock");
  ASSERT_GE(first, 0);
  int other = kit::AcquireInstanceLock("Other title");
  ASSERT_GE(other, 0);
  ASSERT_EQ(unlink((runtime_ / "Varnock.instance.lock").c_str()), 0);
  EXPECT_EQ(kit::AcquireInstanceLock("Varnock"), -1);
  kit::ReleaseInstanceLock(other);   // releases its own guard only
  EXPECT_EQ(kit::AcquireInstanceLock("Varnock"), -1);
  kit::ReleaseInstanceLock(first);
  int again = kit::AcquireInstanceLock("Varnock");
  EXPECT_GE(again, 0);
  kit::ReleaseInstanceLock(again);
}

TEST_F(LockTest, LockDiesWithAKilledProcess) {
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    int fd = kit::AcquireInstanceLock("Varnock");
    char answer = fd >= 0 ? 'y' : 'n';
    if (write(ready[1], &answer, 1) != 1) _exit(1);
    for (;;) pause();
  }
  char answer = 0;
  ASSERT_EQ(read(ready[0], &answer, 1), 1);
  EXPECT_EQ(answer, 'y');
  EXPECT_EQ(kit::AcquireInstanceLock("Varnock"), -1);
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  int fd = kit::AcquireInstanceLock("Varnock");
  EXPECT_GE(fd, 0);
  kit::ReleaseInstanceLock(fd);
  close(ready[0]);
  close(ready[1]);
}

TEST_F(LockTest, LinkInPlaceOfTheLockFileIsRefused) {
  fs::path target = folder_.path() / "victim";
  fs::create_symlink(target, runtime_ / "Varnock.instance.lock");
  EXPECT_EQ(kit::AcquireInstanceLock("Varnock"), -1);
  EXPECT_FALSE(fs::exists(target));
}

TEST_F(LockTest, TitlesBecomeSafeFileNames) {
  int fd = kit::AcquireInstanceLock("../../a/b c");
  ASSERT_GE(fd, 0);
  EXPECT_TRUE(fs::exists(runtime_ / "______a_b_c.instance.lock"));
  kit::ReleaseInstanceLock(fd);
}

TEST_F(LockTest, SharedRuntimeFolderIsNotUsed) {
  chmod(runtime_.c_str(), 0777);
  std::string folder = kit::InstanceLockFolder();
  EXPECT_NE(folder, runtime_.string());
  if (!folder.empty()) {
    struct stat info{};
    ASSERT_EQ(lstat(folder.c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_EQ(info.st_mode & 0077, 0u);
    EXPECT_EQ(info.st_uid, geteuid());
  }
  unsetenv("XDG_RUNTIME_DIR");
  EXPECT_EQ(kit::InstanceLockFolder(), folder);
}

// Without a runtime folder the lock moves on to a folder only this user can
// own: a shared (or foreign) varnock-kit-<uid> under TMPDIR is passed over
// for the cache folder, a relative TMPDIR or cache never lands in the current
// folder, and with nothing usable the game runs without the guard.
TEST_F(LockTest, FallbackFoldersNeverDependOnTheCurrentFolder) {
  std::string uid = std::to_string(geteuid());
  fs::path temporary = folder_.path() / "tmp";
  fs::path cache = folder_.path() / "cache";
  fs::path work = folder_.path() / "work";
  fs::create_directories(temporary / ("varnock-kit-" + uid));
  chmod((temporary / ("varnock-kit-" + uid)).c_str(), 0777);   // not ours alone
  fs::create_directories(work);
  std::ofstream(folder_.path() / "file") << "x";
  std::optional<std::string> oldTmp, oldCache, oldHome;
  for (auto [name, saved] : {std::pair{"TMPDIR", &oldTmp}, std::pair{"XDG_CACHE_HOME", &oldCache},
                             std::pair{"HOME", &oldHome}}) {
    if (const char* value = std::getenv(name)) *saved = value;
  }
  fs::path before = fs::current_path();
  fs::current_path(work);
  unsetenv("XDG_RUNTIME_DIR");
  struct Case {
    std::string tmp;
    std::string cacheHome;
    std::string home;
    std::string expected;   // empty: no folder
  };
  const Case cases[] = {
      {temporary.string(), cache.string(), "/nonexistent", (cache / "varnock-kit").string()},
      {"tmp", cache.string(), "/nonexistent", "/tmp/varnock-kit-" + uid},
      {temporary.string(), "cache", folder_.path().string(),
       (folder_.path() / ".cache" / "varnock-kit").string()},
      {temporary.string(), (folder_.path() / "file" / "sub").string(), "home", ""},
  };
  for (const Case& c : cases) {
    setenv("TMPDIR", c.tmp.c_str(), 1);
    setenv("XDG_CACHE_HOME", c.cacheHome.c_str(), 1);
    setenv("HOME", c.home.c_str(), 1);
    if (c.tmp == "tmp" && !fs::is_directory("/tmp")) continue;
    EXPECT_EQ(kit::InstanceLockFolder(), c.expected) << c.tmp << " " << c.cacheHome;
    if (c.expected.empty()) {
      EXPECT_EQ(kit::AcquireInstanceLock("Varnock"), kit::kNoLockFolder);
    }
    EXPECT_TRUE(fs::is_empty(work)) << "something was made in the current folder";
  }
  fs::current_path(before);
  for (auto [name, saved] : {std::pair{"TMPDIR", &oldTmp}, std::pair{"XDG_CACHE_HOME", &oldCache},
                             std::pair{"HOME", &oldHome}}) {
    if (*saved) {
      setenv(name, (*saved)->c_str(), 1);
    } else {
      unsetenv(name);
    }
  }
}

}  // namespace
