// Arbitrary bytes as score.dat: reading must never crash or read out of
// bounds; a file of ten entries or more reads as its first forty bytes
// unmasked, a shorter one is refused, and a table read back after a rewrite is
// the table that was written.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iterator>
#include <string>

#include "scores/score_file.h"

namespace {

// The score file is always ./score.dat: each input is tried in a folder of
// its own, and the fuzzer's working folder is restored afterwards, since
// libFuzzer reads and writes its corpus through relative paths.
class InFuzzFolder {
 public:
  InFuzzFolder() {
    static const int folder = [] {
      const char* base = std::getenv("TMPDIR");
      std::string pattern = std::string(base && *base ? base : "/tmp") + "/varnock-score-fuzz-XXXXXX";
      if (!mkdtemp(pattern.data())) std::abort();
      return open(pattern.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    }();
    home_ = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0 || home_ < 0 || fchdir(folder) != 0) std::abort();
  }
  ~InFuzzFolder() {
    if (fchdir(home_) != 0) std::abort();
    close(home_);
  }
  InFuzzFolder(const InFuzzFolder&) = delete;
  InFuzzFolder& operator=(const InFuzzFolder&) = delete;

 private:
  int home_ = -1;
};

int32_t Entry(const uint8_t* bytes) {
  uint32_t raw = uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 |
                 uint32_t(bytes[3]) << 24;
  return static_cast<int32_t>(raw ^ kScoreFileMask);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  InFuzzFolder inFolder;
  FILE* file = std::fopen("score.dat", "wb");
  if (!file) std::abort();
  if (size > 0 && std::fwrite(data, 1, size, file) != size) std::abort();
  std::fclose(file);

  ScoreTable table;
  std::fill(std::begin(table), std::end(table), INT32_MIN);
  bool read = ReadScores(table);
  if (read != (size >= 40)) std::abort();
  if (!read) return 0;
  for (int i = 0; i < 10; ++i) {
    if (table[i] != Entry(data + 4 * i)) std::abort();
  }

  // A score taken into the table is in it afterwards, and a table in
  // descending order stays so.
  bool sorted = std::is_sorted(std::begin(table), std::end(table), std::greater<int32_t>());
  int32_t score = size > 44 ? Entry(data + 40) : 0;
  if (InsertScore(table, score)) {
    if (std::find(std::begin(table), std::end(table), score) == std::end(table)) std::abort();
    if (sorted && !std::is_sorted(std::begin(table), std::end(table), std::greater<int32_t>())) {
      std::abort();
    }
  }

  if (!WriteScores(table)) std::abort();
  ScoreTable back;
  if (!ReadScores(back) || !std::equal(std::begin(table), std::end(table), std::begin(back))) {
    std::abort();
  }
  return 0;
}
