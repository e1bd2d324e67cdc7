// Sound files: recognising, checking and decoding Ogg Vorbis and MP3 from memory.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <filesystem>
#include <iterator>

#include <sys/stat.h>
#include <unistd.h>

#include "kit/sound/sound_decode.h"
#include "support/test_support.h"

namespace {

using kit::DecodeSoundBytes;
using kit::SoundData;

std::vector<uint8_t> Fixture(const std::string& name) {
  std::ifstream in(SourcePath("tests/fixtures/sound/" + name), std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Every frame of a sound, through a reader as a play would get them.
std::vector<float> ReadAll(const std::shared_ptr<const SoundData>& data) {
  auto reader = kit::OpenSoundReader(data);
  EXPECT_NE(reader, nullptr);
  std::vector<float> all;
  if (!reader) return all;
  std::vector<float> chunk(1000 * data->channels);
  for (;;) {
    int n = kit::ReadSoundFrames(*reader, chunk.data(), 1000);
    EXPECT_GE(n, 0);
    if (n <= 0) break;
    all.insert(all.end(), chunk.begin(), chunk.begin() + n * data->channels);
  }
  return all;
}

struct GoodFile {
  const char* name;
  int rate;
  int channels;
  int64_t frames;   // of the source before encoding
};

class GoodFiles : public ::testing::TestWithParam<GoodFile> {};

TEST_P(GoodFiles, DecodeToTheirLengthRateAndLevel) {
  const GoodFile& file = GetParam();
  auto data = DecodeSoundBytes(Fixture(file.name));
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(data->rate, file.rate);
  EXPECT_EQ(data->channels, file.channels);
  // Ogg keeps the exact length; MP3 loses at most a little to encoder padding
  // that a gapless decoder cannot fully remove.
  EXPECT_NEAR(static_cast<double>(data->frames), static_cast<double>(file.frames), file.frames * 0.01);
  ASSERT_EQ(data->pcm.size(), static_cast<size_t>(data->frames * data->channels));   // short: decoded whole
  float peak = 0;
  for (float s : data->pcm) peak = std::max(peak, std::fabs(s));
  EXPECT_GT(peak, 0.45f);   // the tones are at half scale
  EXPECT_LT(peak, 0.56f);
}

TEST_P(GoodFiles, StreamingGivesTheSameSamplesAsDecodingWhole) {
  std::vector<uint8_t> bytes = Fixture(GetParam().name);
  auto whole = DecodeSoundBytes(bytes);
  auto streamed = DecodeSoundBytes(bytes, 0);
  ASSERT_NE(whole, nullptr);
  ASSERT_NE(streamed, nullptr);
  EXPECT_TRUE(streamed->pcm.empty());
  EXPECT_EQ(streamed->bytes.size(), bytes.size());
  EXPECT_EQ(streamed->frames, whole->frames);
  std::vector<float> samples = ReadAll(streamed);
  EXPECT_EQ(samples, whole->pcm);
  // And again after a rewind, as a loop does.
  auto reader = kit::OpenSoundReader(streamed);
  ASSERT_NE(reader, nullptr);
  std::vector<float> chunk(500 * streamed->channels);
  ASSERT_GT(kit::ReadSoundFrames(*reader, chunk.data(), 500), 0);
  ASSERT_TRUE(kit::RewindSound(*reader));
  int n = kit::ReadSoundFrames(*reader, chunk.data(), 500);
  ASSERT_GT(n, 0);
  EXPECT_TRUE(std::equal(chunk.begin(), chunk.begin() + n * streamed->channels, whole->pcm.begin()));
}

// A long sound loaded from a file streams from the file it was checked in,
// not from a copy of its bytes: the same samples, also after the name is
// removed; a file cut short meanwhile only ends the stream early.
TEST_P(GoodFiles, StreamingFromTheFileGivesTheSameSamples) {
  std::vector<uint8_t> bytes = Fixture(GetParam().name);
  auto whole = DecodeSoundBytes(bytes);
  ASSERT_NE(whole, nullptr);
  TempPlayerDir dir;
  dir.WriteFile("music", bytes);
  auto shortOne = kit::DecodeSoundFile("music");
  ASSERT_NE(shortOne, nullptr);
  EXPECT_EQ(shortOne->file, nullptr);   // decoded whole: nothing kept open
  EXPECT_EQ(shortOne->pcm, whole->pcm);

  auto streamed = kit::DecodeSoundFile("music", 0);
  ASSERT_NE(streamed, nullptr);
  ASSERT_NE(streamed->file, nullptr);
  EXPECT_TRUE(streamed->bytes.empty());
  EXPECT_TRUE(streamed->pcm.empty());
  EXPECT_EQ(streamed->frames, whole->frames);
  std::filesystem::remove(dir.path() / "music");
  EXPECT_EQ(ReadAll(streamed), whole->pcm);
  // Two plays at once each keep their own place in the file.
  auto first = kit::OpenSoundReader(streamed);
  auto second = kit::OpenSoundReader(streamed);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  auto take = [&](kit::SoundReader& reader, int frames) {
    std::vector<float> got(static_cast<size_t>(frames) * streamed->channels);
    for (int done = 0, n = 0; done < frames; done += n) {
      n = kit::ReadSoundFrames(reader, got.data() + static_cast<ptrdiff_t>(done) * streamed->channels,
                               frames - done);
      if (n <= 0) return std::vector<float>{};
    }
    return got;
  };
  std::vector<float> a = take(*first, 600);
  std::vector<float> b = take(*second, 300);
  std::vector<float> expected(whole->pcm.begin(), whole->pcm.begin() + 600 * streamed->channels);
  EXPECT_EQ(a, expected);
  expected.resize(b.size());
  EXPECT_EQ(b, expected);

  // The same file cut to a third in place while it plays.
  dir.WriteFile("cut", bytes);
  auto cut = kit::DecodeSoundFile("cut", 0);
  ASSERT_NE(cut, nullptr);
  ASSERT_EQ(truncate((dir.path() / "cut").c_str(), static_cast<off_t>(bytes.size() / 3)), 0);
  auto reader = kit::OpenSoundReader(cut);
  if (reader) {
    std::vector<float> chunk(1000 * cut->channels);
    int64_t frames = 0;
    for (int n; (n = kit::ReadSoundFrames(*reader, chunk.data(), 1000)) > 0;) frames += n;
    EXPECT_LT(frames, whole->frames);
  }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, GoodFiles,
                         ::testing::Values(GoodFile{"tone_44k_stereo.ogg", 44100, 2, 22050},
                                           GoodFile{"tone_44k_stereo.mp3", 44100, 2, 22050},
                                           GoodFile{"tone_22k_mono.ogg", 22050, 1, 8820},
                                           GoodFile{"tone_22k_mono.mp3", 22050, 1, 8820}));

std::vector<uint8_t> Cut(std::vector<uint8_t> bytes, size_t size) {
  bytes.resize(std::min(size, bytes.size()));
  return bytes;
}

std::vector<uint8_t> Damage(std::vector<uint8_t> bytes, size_t at, size_t count) {
  for (size_t i = at; i < at + count && i < bytes.size(); ++i) bytes[i] ^= 0x5A;
  return bytes;
}

struct BadBytes {
  const char* what;
  std::vector<uint8_t> bytes;
};

std::vector<BadBytes> BadCases() {
  std::vector<uint8_t> ogg = Fixture("tone_44k_stereo.ogg");
  std::vector<uint8_t> mp3 = Fixture("tone_44k_stereo.mp3");
  std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
  std::vector<uint8_t> wav = {'R', 'I', 'F', 'F', 36, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' '};
  wav.resize(1000, 0);
  std::vector<uint8_t> noise(4000);
  uint32_t seed = 12345;
  for (auto& b : noise) b = static_cast<uint8_t>((seed = seed * 1103515245u + 12345u) >> 24);
  std::vector<uint8_t> text(500, 'a');
  return {
      {"empty", {}},
      {"ogg cut in half", Cut(ogg, ogg.size() / 2)},
      {"ogg without its last byte", Cut(ogg, ogg.size() - 1)},
      {"ogg of its first page only", Cut(ogg, 58)},
      {"ogg damaged in the middle", Damage(ogg, ogg.size() / 2, 8)},
      {"ogg with garbage behind", [&] { auto b = ogg; b.insert(b.end(), 100, 0x33); return b; }()},
      {"mp3 cut in half", Cut(mp3, mp3.size() / 2 + 7)},
      {"mp3 without its last byte", Cut(mp3, mp3.size() - 1)},
      {"mp3 with a damaged frame header", Damage(mp3, 2000, 600)},
      {"mp3 with garbage behind", [&] { auto b = mp3; b.insert(b.end(), 100, 0x33); return b; }()},
      {"mp3 header only", Cut(mp3, 4)},
      {"png", png},
      {"wav", wav},
      {"noise", noise},
      {"text", text},
      {"Ogg magic then noise", [&] { auto b = noise; std::memcpy(b.data(), "OggS", 4); return b; }()},
      {"ID3 tag then nothing", {'I', 'D', '3', 4, 0, 0, 0, 0, 0, 0}},
      {"ID3 tag claiming more than the file", {'I', 'D', '3', 4, 0, 0, 0x7F, 0x7F, 0x7F, 0x7F, 1, 2, 3}},
  };
}

TEST(SoundDecode, DamagedAndForeignBytesAreRefused) {
  for (const BadBytes& bad : BadCases()) {
    EXPECT_EQ(DecodeSoundBytes(bad.bytes), nullptr) << bad.what;
    EXPECT_EQ(DecodeSoundBytes(bad.bytes, 0), nullptr) << bad.what << " (streamed)";
  }
}

TEST(SoundDecode, FilesThatAreNoSoundAreRefused) {
  TempPlayerDir dir;
  std::vector<uint8_t> ogg = Fixture("tone_44k_stereo.ogg");
  dir.WriteFile("empty", std::vector<uint8_t>{});
  dir.WriteFile("damaged", Damage(ogg, ogg.size() / 2, 16));
  std::filesystem::create_directory(dir.path() / "folder");
  ASSERT_EQ(mkfifo((dir.path() / "pipe").c_str(), 0600), 0);
  for (const char* name : {"missing", "empty", "damaged", "folder", "pipe", ""}) {
    EXPECT_EQ(kit::DecodeSoundFile(name), nullptr) << name;
    EXPECT_EQ(kit::DecodeSoundFile(name, 0), nullptr) << name << " (streamed)";
  }
}

TEST(SoundDecode, MoreThanTheSizeLimitIsRefused) {
  std::vector<uint8_t> ogg = Fixture("tone_44k_stereo.ogg");
  ogg.resize(kit::kMaxSoundFileBytes + 1, 0);
  EXPECT_EQ(DecodeSoundBytes(std::move(ogg)), nullptr);
}

TEST(SoundDecode, Mp3TagsAroundTheFramesAreSkipped) {
  std::vector<uint8_t> mp3 = Fixture("tone_22k_mono.mp3");
  // ID3v2 of 20 bytes of padding in front, ID3v1 behind.
  std::vector<uint8_t> tagged = {'I', 'D', '3', 4, 0, 0, 0, 0, 0, 20};
  tagged.resize(30, 0);
  tagged.insert(tagged.end(), mp3.begin(), mp3.end());
  std::vector<uint8_t> v1(128, ' ');
  std::memcpy(v1.data(), "TAG", 3);
  tagged.insert(tagged.end(), v1.begin(), v1.end());
  auto plain = DecodeSoundBytes(mp3);
  auto withTags = DecodeSoundBytes(tagged);
  ASSERT_NE(plain, nullptr);
  ASSERT_NE(withTags, nullptr);
  EXPECT_EQ(withTags->pcm, plain->pcm);
}

TEST(SoundDecode, Mp3LayoutCountsFramesOfOneKind) {
  std::vector<uint8_t> mp3 = Fixture("tone_22k_mono.mp3");
  kit::Mp3Layout layout;
  ASSERT_TRUE(kit::CheckMp3Frames(mp3.data(), mp3.size(), &layout));
  EXPECT_EQ(layout.rate, 22050);
  EXPECT_EQ(layout.channels, 1);
  EXPECT_EQ(layout.samples, layout.frameCount * 576);   // MPEG-2 layer III
  // A stereo frame spliced into a mono file breaks the run.
  std::vector<uint8_t> stereo = Fixture("tone_44k_stereo.mp3");
  std::vector<uint8_t> mixed = mp3;
  mixed.insert(mixed.end(), stereo.begin(), stereo.end());
  EXPECT_FALSE(kit::CheckMp3Frames(mixed.data(), mixed.size(), nullptr));
}

// A tune whose file is still being written (the web page's download lands in
// it): it loads on its first bytes, a play waits where it catches up with the
// writer instead of ending, and what it plays is the tune as a whole file
// gives it, its loop included.
bool musicGrowing = false;
bool MusicGrowing(const char* path) { return musicGrowing && std::strcmp(path, "music") == 0; }

class GrowingFile : public ::testing::Test {
 protected:
  void SetUp() override {
    std::ifstream in(SourcePath("assets/bgm/Title.ogg"), std::ios::binary);
    bytes = {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    ASSERT_GT(bytes.size(), 400u * 1024);
    kit::SetGrowingFileQuery(MusicGrowing);
    musicGrowing = true;
  }
  void TearDown() override {
    kit::SetGrowingFileQuery(nullptr);
    musicGrowing = false;
  }
  void Write(size_t size) { dir.WriteFile("music", std::vector<uint8_t>(bytes.begin(), bytes.begin() + size)); }
  // Reads on until the play waits or ends; what it answered last.
  int ReadOn(kit::SoundReader& reader, std::vector<float>& into) {
    std::vector<float> chunk(1000 * 2);
    for (;;) {
      int n = kit::ReadSoundFrames(reader, chunk.data(), 1000);
      if (n <= 0) return n;
      into.insert(into.end(), chunk.begin(), chunk.begin() + n * reader.data->channels);
    }
  }
  TempPlayerDir dir;
  std::vector<uint8_t> bytes;
};

TEST_F(GrowingFile, PlaysWhatHasComeWaitsAndGoesOnToTheSameSamples) {
  auto whole = DecodeSoundBytes(bytes, 0);
  ASSERT_NE(whole, nullptr);
  std::vector<float> expected = ReadAll(whole);
  Write(160 * 1024);
  auto data = kit::DecodeSoundFile("music");
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(data->rate, whole->rate);
  EXPECT_TRUE(data->pcm.empty());   // not decoded whole: streamed as it plays
  auto reader = kit::OpenSoundReader(data);
  ASSERT_NE(reader, nullptr);
  std::vector<float> got;
  for (size_t size : {size_t{160 * 1024}, size_t{400 * 1024}, bytes.size()}) {
    Write(size);
    if (size == bytes.size()) musicGrowing = false;
    size_t before = got.size();
    int last = ReadOn(*reader, got);
    EXPECT_GT(got.size(), before) << size;
    EXPECT_EQ(last, size == bytes.size() ? 0 : kit::kSoundFramesWaiting) << size;
    // Asked again while nothing more has come: still waiting, nothing lost.
    if (size != bytes.size()) {
      EXPECT_EQ(ReadOn(*reader, got), kit::kSoundFramesWaiting);
    }
  }
  EXPECT_EQ(got, expected);
  // The loop: from the start again, now from the whole file.
  ASSERT_TRUE(kit::RewindSound(*reader));
  std::vector<float> chunk(1000 * 2);
  int n = kit::ReadSoundFrames(*reader, chunk.data(), 1000);
  ASSERT_GT(n, 0);
  EXPECT_TRUE(std::equal(chunk.begin(), chunk.begin() + n * data->channels, expected.begin()));
}

TEST_F(GrowingFile, DamageInTheFirstBytesIsRefusedAtLoad) {
  std::vector<uint8_t> good = bytes;
  bytes[3000] ^= 0x55;   // in the header pages: a bad checksum
  Write(160 * 1024);
  EXPECT_EQ(kit::DecodeSoundFile("music"), nullptr);
  bytes = good;
  Write(160 * 1024);
  EXPECT_NE(kit::DecodeSoundFile("music"), nullptr);
}

}  // namespace
