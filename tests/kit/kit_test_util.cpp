/*
 * Builds PNG bytes for the kit's tests in two ways and can write them to disk. EncodePng drives
 * libpng's writing interface and gathers its output in memory through the AppendBytes callback, so
 * fixtures in any colour type, depth, palette or transparency come out well formed. HandMadePng
 * assembles the chunks itself and computes each length and CRC with zlib, so tests can set headers
 * and image data that libpng would not produce. KitTest::WriteImage and WriteBytes put such bytes
 * into the temporary player folder, where the kit can load them by name.
 */
#include "kit_test_util.h"

#include <png.h>
#include <zlib.h>

#include <fstream>


std::string KitTest::WriteImage(const std::string& name, int width, int height,
                                const std::vector<uint32_t>& pixels) const {
  // The file goes into folder_, the test's own player folder. A failed write is reported as a test
  // failure, but the path is still returned.
  std::filesystem::path file = folder_.path() / name;
  EXPECT_TRUE(WriteArgbPng(file, width, height, pixels));
  return file.string();
}

namespace {

// This is libpng's write callback. It appends each block libpng emits to the byte vector that
// EncodePng registered as the I/O pointer.
void AppendBytes(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}

// There is nothing to flush, because the output already sits in memory.
void Flush(png_structp) {}

}  // namespace

std::vector<uint8_t> EncodePng(const PngFixture& fixture) {
  std::vector<uint8_t> out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng reports errors by longjmp back to this point. The structs are freed and an empty vector
  // is returned, so a caller that decodes it is given empty input.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    ADD_FAILURE() << "libpng could not write the fixture";
    return {};
  }
  png_set_write_fn(png, &out, AppendBytes, Flush);
  png_set_IHDR(png, info, fixture.width, fixture.height, fixture.bitDepth, fixture.colourType,
               fixture.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  std::vector<png_color> palette;
  // Groups the flat r, g, b list into palette entries. The test i + 2 < size drops a trailing
  // incomplete triple; for example, 7 bytes give 2 entries.
  for (size_t i = 0; i + 2 < fixture.palette.size(); i += 3) {
    palette.push_back({fixture.palette[i], fixture.palette[i + 1], fixture.palette[i + 2]});
  }
  if (!palette.empty()) png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
  png_color_16 key{};
  // A transparent colour takes precedence over palette alpha. A single value sets the grey key;
  // otherwise the first three values set red, green and blue.
  if (fixture.transparentColour) {
    const std::vector<uint16_t>& c = *fixture.transparentColour;
    if (c.size() == 1) {
      key.gray = c[0];
    } else {
      key.red = c[0];
      key.green = c[1];
      key.blue = c[2];
    }
    png_set_tRNS(png, info, nullptr, 0, &key);
  } else if (!fixture.paletteAlpha.empty()) {
    png_set_tRNS(png, info, fixture.paletteAlpha.data(),
                 static_cast<int>(fixture.paletteAlpha.size()), nullptr);
  }
  png_write_info(png, info);
  // With Adam7 libpng asks for seven passes, and each pass is fed every full row while libpng
  // picks out that pass's pixels. Without interlacing this returns 1, so each row is written once.
  int passes = png_set_interlace_handling(png);
  for (int pass = 0; pass < passes; ++pass) {
    for (const std::vector<uint8_t>& row : fixture.rows) {
      png_write_row(png, row.data());
    }
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

void WriteBytes(const std::filesystem::path& file, const std::vector<uint8_t>& bytes) {
  std::ofstream stream(file, std::ios::binary | std::ios::trunc);
  stream.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A PNG with the given header and one IDAT of the given raw (unfiltered)
// bytes, chunk CRCs right.
std::vector<uint8_t> HandMadePng(uint32_t width, uint32_t height, uint8_t depth, uint8_t type,
                                 const std::vector<uint8_t>& raw,
                                 const std::vector<PngChunk>& before) {
  // The eight-byte PNG signature comes first.
  std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  // Appends one chunk: a big-endian length, the four-letter name, the data, then a CRC. The CRC
  // covers the name and data only, so start marks where the name begins.
  auto chunk = [&](const char* name, const std::vector<uint8_t>& data) {
    uint32_t length = uint32_t(data.size());
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(length >> shift));
    size_t start = out.size();
    out.insert(out.end(), name, name + 4);
    out.insert(out.end(), data.begin(), data.end());
    uint32_t crc = uint32_t(crc32(0, out.data() + start, uInt(out.size() - start)));
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(crc >> shift));
  };
  std::vector<uint8_t> header;
  // The IHDR data is 13 bytes: width and height as big-endian 32-bit values, then depth, colour
  // type, and zeros for the compression, filter and interlace methods.
  for (uint32_t value : {width, height}) {
    for (int shift = 24; shift >= 0; shift -= 8) header.push_back(uint8_t(value >> shift));
  }
  header.insert(header.end(), {depth, type, 0, 0, 0});
  chunk("IHDR", header);
  // Extra chunks such as PLTE or tRNS go between IHDR and IDAT, in the order given.
  for (const PngChunk& extra : before) chunk(extra.first.c_str(), extra.second);
  // raw is compressed whole into a single IDAT. compressBound leaves room for the worst case, and
  // packed is then trimmed to the size compress reports.
  uLongf size = compressBound(uLong(raw.size()));
  std::vector<uint8_t> packed(size);
  compress(packed.data(), &size, raw.data(), uLong(raw.size()));
  packed.resize(size);
  chunk("IDAT", packed);
  chunk("IEND", {});
  return out;
}
