// Arbitrary bytes as a varnock-replay input script. The parser must never
// crash, read out of bounds or hold more than a line's worth of input: the
// same bytes fed in pieces of any size give the same lines and the same
// verdict as fed whole; the lines of an accepted script never go back in time
// on its clock and end with one end line; a refusal is one line of printable
// text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "replay/script.h"

namespace {

struct Outcome {
  bool accepted = false;
  std::string error;
  ScriptHeader header;
  std::vector<ScriptLine> lines;
};

void Check(bool condition) {
  if (!condition) std::abort();
}

bool SameLine(const ScriptLine& a, const ScriptLine& b) {
  return a.kind == b.kind && a.tick == b.tick && a.x == b.x && a.y == b.y && a.buttons == b.buttons &&
         a.keys == b.keys;
}

// Feeds the input in pieces whose sizes come from `sizes` (cycled); taking
// the lines after every piece, as the replay does.
Outcome Parse(std::string_view input, const std::vector<size_t>& sizes) {
  Outcome outcome;
  ScriptParser parser;
  size_t at = 0;
  size_t turn = 0;
  bool good = true;
  ScriptLine line;
  while (good && at < input.size()) {
    size_t size = sizes.empty() ? input.size() : sizes[turn++ % sizes.size()];
    std::string_view piece = input.substr(at, size);
    at += piece.size();
    good = parser.Feed(piece);
    while (parser.Take(line)) outcome.lines.push_back(line);
  }
  outcome.accepted = good && parser.Finish();
  while (parser.Take(line)) outcome.lines.push_back(line);
  // The parser holds no more than the lines not yet taken.
  Check(!parser.Take(line));
  outcome.error = parser.Error();
  outcome.header = parser.Header();
  if (outcome.accepted) Check(parser.LineCount() == outcome.lines.size());
  return outcome;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  Outcome whole = Parse(input, {});

  // Piece sizes from the input's own first bytes: 1 to 16.
  std::vector<size_t> sizes;
  for (size_t i = 0; i < size && i < 8; ++i) sizes.push_back(size_t(data[i] % 16) + 1);
  Outcome pieces = Parse(input, sizes);

  Check(whole.accepted == pieces.accepted);
  Check(whole.error == pieces.error);
  if (!whole.accepted) {
    Check(!whole.error.empty());
    for (char c : whole.error) Check(c >= 0x20 && c < 0x7f);
    return 0;
  }
  Check(whole.error.empty());
  Check(whole.lines.size() == pieces.lines.size());
  for (size_t i = 0; i < whole.lines.size(); ++i) Check(SameLine(whole.lines[i], pieces.lines[i]));
  Check(!whole.lines.empty() && whole.lines.back().kind == ScriptLine::Kind::End);
  uint32_t last = 0;
  for (size_t i = 0; i < whole.lines.size(); ++i) {
    const ScriptLine& line = whole.lines[i];
    uint32_t since = SinceStart(whole.header, line.tick);
    Check(since < 0x80000000u && since >= last);
    last = since;
    Check(line.kind != ScriptLine::Kind::End || i + 1 == whole.lines.size());
    Check(line.buttons >= 0 && line.buttons <= 7 && !line.keys.test(0));
    Check(line.x >= -1000000 && line.x <= 1000000 && line.y >= -1000000 && line.y <= 1000000);
  }
  Check(whole.header.frameMs >= 1 && whole.header.frameMs <= 1000);
  return 0;
}
