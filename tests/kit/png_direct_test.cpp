// The quick PNG path against libpng: the same pixels for every file it
// accepts, and every delivered picture accepted; whatever it declines still
// gets libpng's verdict through DecodePng.
#include "kit_test_util.h"

#include <zlib.h>

#include <filesystem>
#include <random>

#include "kit/draw/pixels.h"
#include "kit/loader.h"

namespace {

struct Verdicts {
  bool direct = false;
  bool libpng = false;
};

// Decodes one file both ways and checks what must hold between them.
Verdicts Compare(const std::vector<uint8_t>& bytes) {
  kit::Pixels direct, reference, combined;
  Verdicts v;
  v.direct = kit::DecodePngDirect(bytes.data(), bytes.size(), direct);
  v.libpng = kit::DecodePngWithLibpng(bytes.data(), bytes.size(), reference);
  bool any = kit::DecodePng(bytes.data(), bytes.size(), combined);
  EXPECT_EQ(any, v.libpng);
  if (v.direct) {
    EXPECT_TRUE(v.libpng) << "accepted what libpng refuses";
    EXPECT_EQ(direct.width, reference.width);
    EXPECT_EQ(direct.height, reference.height);
    EXPECT_TRUE(direct.argb == reference.argb) << "pixels differ from libpng's";
  }
  if (any && v.libpng) {
    EXPECT_TRUE(combined.argb == reference.argb);
  }
  return v;
}

std::vector<uint8_t> ReadFile(const std::filesystem::path& file) {
  std::vector<uint8_t> bytes;
  EXPECT_TRUE(kit::ReadWholeFile(file.c_str(), bytes, kit::kMaxImageFileBytes));
  return bytes;
}

TEST(PngDirect, AgreesWithLibpngOnDeliveredPicturesAndTheFuzzCorpus) {
  struct Folder {
    const char* path;
    bool delivered;
  };
  int files = 0, accepted = 0;
  for (Folder folder : {Folder{"assets/img", true}, Folder{"assets/icon", true},
                        Folder{"tests/fuzz/corpus/png", false}}) {
    for (const auto& entry : std::filesystem::recursive_directory_iterator(SourcePath(folder.path))) {
      if (!entry.is_regular_file()) continue;
      if (folder.delivered && entry.path().extension() != ".png") continue;
      SCOPED_TRACE(entry.path().string());
      Verdicts v = Compare(ReadFile(entry.path()));
      // Our own pictures are written in the form the quick path reads.
      if (folder.delivered) {
        EXPECT_TRUE(v.direct);
      }
      ++files;
      accepted += v.direct;
    }
  }
  EXPECT_GE(files, 40);
  EXPECT_GE(accepted, 20);
}

// Raw rows of random bytes under every filter are valid image data, so each
// colour type, depth and filter (with the tails the vector steps leave) is
// decoded both ways.
TEST(PngDirect, EveryFormAndFilterMatchesLibpng) {
  struct Form {
    uint8_t type;
    uint8_t depth;
    int channels;
  };
  const Form forms[] = {{0, 1, 1}, {0, 2, 1}, {0, 4, 1}, {0, 8, 1}, {0, 16, 1}, {2, 8, 3},
                        {2, 16, 3}, {3, 1, 1}, {3, 2, 1}, {3, 4, 1}, {3, 8, 1}, {4, 8, 2},
                        {4, 16, 2}, {6, 8, 4}, {6, 16, 4}};
  std::mt19937 random(23);
  auto bytesOf = [&](size_t n) {
    std::vector<uint8_t> bytes(n);
    for (uint8_t& b : bytes) b = uint8_t(random());
    return bytes;
  };
  for (const Form& form : forms) {
    for (uint32_t width : {1u, 3u, 4u, 5u, 17u, 33u}) {
      for (int filter = 0; filter <= 4; ++filter) {
        SCOPED_TRACE(testing::Message() << "type " << int(form.type) << " depth " << int(form.depth)
                                        << " width " << width << " filter " << filter);
        const uint32_t height = 3;
        size_t rowBytes = (size_t{width} * form.channels * form.depth + 7) / 8;
        std::vector<uint8_t> raw;
        for (uint32_t y = 0; y < height; ++y) {
          raw.push_back(uint8_t(filter));
          std::vector<uint8_t> row = bytesOf(rowBytes);
          raw.insert(raw.end(), row.begin(), row.end());
        }
        // Palettes shorter than the indices reach, with partial transparency;
        // grey and RGB with a key colour that some pixels hit.
        std::vector<PngChunk> before;
        if (form.type == 3) {
          int entries = std::max(1, (1 << form.depth) - 1);
          before.push_back({"PLTE", bytesOf(size_t(entries) * 3)});
          before.push_back({"tRNS", bytesOf(size_t(std::max(1, entries / 2)))});
        } else if (form.type == 0 && form.depth <= 8) {
          before.push_back({"tRNS", {0, uint8_t(raw[1] >> (8 - form.depth))}});
        } else if (form.type == 2 && form.depth == 8) {
          before.push_back({"tRNS", {0, raw[1], 0, raw[2], 0, raw[3]}});
        } else if (form.type == 2) {
          before.push_back({"tRNS", {raw[1], raw[2], raw[3], raw[4], raw[5], raw[6]}});
        }
        Verdicts v = Compare(HandMadePng(width, height, form.depth, form.type, raw, before));
        EXPECT_TRUE(v.direct);
        EXPECT_TRUE(v.libpng);
      }
    }
  }
}

// What the quick path declines, libpng still decides: some of these it
// accepts (a stray ancillary chunk, data after the stream, a smaller
// window), some it refuses (a bad CRC, a bad filter, a short stream).
TEST(PngDirect, DeclinesWhatItCannotProveAndLeavesTheVerdictToLibpng) {
  std::vector<uint8_t> raw;
  for (int y = 0; y < 4; ++y) {
    raw.push_back(uint8_t(y % 5));
    for (int i = 0; i < 16; ++i) raw.push_back(uint8_t(y * 31 + i * 7));
  }
  const std::vector<uint8_t> good = HandMadePng(4, 4, 8, 6, raw);
  ASSERT_TRUE(Compare(good).direct);
  auto fixCrc = [](std::vector<uint8_t>& png, size_t chunkStart) {
    uint32_t length = uint32_t(png[chunkStart]) << 24 | png[chunkStart + 1] << 16 |
                      png[chunkStart + 2] << 8 | png[chunkStart + 3];
    uint32_t crc = uint32_t(crc32(0, png.data() + chunkStart + 4, length + 4));
    for (int i = 0; i < 4; ++i) png[chunkStart + 8 + length + i] = uint8_t(crc >> (24 - 8 * i));
  };
  const size_t idat = 33;   // signature 8, IHDR 25
  std::vector<std::pair<std::string, std::vector<uint8_t>>> cases;
  {
    std::vector<uint8_t> png = good;
    png[idat + 10] ^= 0x40;   // inside the stream, CRC left stale
    cases.push_back({"stale IDAT CRC", png});
    fixCrc(png, idat);
    cases.push_back({"damaged stream", png});
  }
  {
    std::vector<uint8_t> png = good;
    png[12 + 4 + 12] = 1;   // interlaced
    fixCrc(png, 8);
    cases.push_back({"interlaced header, plain data", png});
  }
  cases.push_back({"ancillary chunk", HandMadePng(4, 4, 8, 6, raw, {{"tEXt", {'a', 0, 'b'}}})});
  cases.push_back({"unknown critical chunk", HandMadePng(4, 4, 8, 6, raw, {{"ABCD", {1}}})});
  cases.push_back({"tRNS with alpha", HandMadePng(4, 4, 8, 6, raw, {{"tRNS", {0, 1}}})});
  cases.push_back({"truncated", std::vector<uint8_t>(good.begin(), good.end() - 20)});
  {
    std::vector<uint8_t> bad = raw;
    bad[17] = 5;   // no such filter
    cases.push_back({"unknown filter", HandMadePng(4, 4, 8, 6, bad)});
    std::vector<uint8_t> longer = raw;
    longer.insert(longer.end(), 17, 0);
    cases.push_back({"a row too many", HandMadePng(4, 4, 8, 6, longer)});
    std::vector<uint8_t> shorter(raw.begin(), raw.end() - 1);
    cases.push_back({"a byte short", HandMadePng(4, 4, 8, 6, shorter)});
  }
  {
    // The same data under a zlib header that announces a 256-byte window.
    std::vector<uint8_t> png = good;
    uint8_t flags = png[idat + 9] & 0xE0;
    png[idat + 8] = 0x08;
    png[idat + 9] = uint8_t(flags | (31 - ((0x08 << 8 | flags) % 31)) % 31);
    fixCrc(png, idat);
    cases.push_back({"small window", png});
  }
  for (const auto& [name, png] : cases) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(Compare(png).direct);
  }
}

}  // namespace
