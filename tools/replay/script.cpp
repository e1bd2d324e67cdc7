/*
 * Parses the replay input script in pieces of any size. Feed splits the bytes at newlines, keeps
 * an unfinished line in partial_, and hands each whole line, less a trailing '\r', to Line. Line
 * skips blank and '#' lines, sends the first real line to HeaderLine and later ones to Event,
 * which checks tick order and queues lines for Take. Any error goes through Fail, which keeps the
 * error text and empties the queue, and from then on Feed and Finish return false without doing
 * anything. Finish must follow the last Feed, and it adds an End line when the script has none.
 */
#include "replay/script.h"

#include <optional>

namespace {

// A recording covers at most this long a stretch of the clock: 24 days.
constexpr uint32_t kMaxSpanMs = 0x80000000u;
constexpr long long kMaxPointer = 1000000;
constexpr long long kMaxFrameMs = 1000;

// Splits on runs of spaces and tabs, so separators at the ends or repeated give no empty fields: "
// a\t b " gives {"a", "b"}. A blank line gives an empty vector.
std::vector<std::string_view> Fields(std::string_view line) {
  std::vector<std::string_view> fields;
  size_t at = 0;
  while (at < line.size()) {
    while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
    size_t end = at;
    while (end < line.size() && line[end] != ' ' && line[end] != '\t') ++end;
    if (end > at) fields.push_back(line.substr(at, end - at));
    at = end;
  }
  return fields;
}

// Decimal digits with an optional '-' where allowed, within [low, high].
std::optional<long long> Number(std::string_view text, long long low, long long high) {
  size_t at = 0;
  bool negative = false;
  // A '-' is taken only when the range allows negatives; for a range starting at 0, "-0" fails at
  // the digit check.
  if (low < 0 && !text.empty() && text[0] == '-') {
    negative = true;
    at = 1;
  }
  // Rejects empty text and a lone "-".
  if (at == text.size()) return std::nullopt;
  long long value = 0;
  for (; at < text.size(); ++at) {
    char c = text[at];
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
    // Once value passes the larger bound in size, more digits cannot bring it back into range, so
    // value stays far below the long long limit. For [1, 255], "1000" stops at 1000 > 256.
    if (value > high + 1 && value > -low + 1) return std::nullopt;   // stops before overflowing
  }
  if (negative) value = -value;
  // Also rejects values below low, such as "0" for [1, 255].
  if (value < low || value > high) return std::nullopt;
  return value;
}

}  // namespace

std::string Printable(std::string_view text) {
  static const char kDigits[] = "0123456789abcdef";
  std::string shown;
  for (char c : text) {
    auto byte = static_cast<unsigned char>(c);
    // '\\' is escaped too, so a backslash in the output always starts an escape.
    if (byte >= 0x20 && byte < 0x7f && byte != '\\') {
      shown += c;
    } else {
      shown += "\\x";
      shown += kDigits[byte >> 4];
      shown += kDigits[byte & 15];
    }
  }
  return shown;
}

bool ScriptParser::Feed(std::string_view bytes) {
  if (failed_ || finished_) return !failed_;
  while (!bytes.empty()) {
    size_t newline = bytes.find('\n');
    size_t take = newline == std::string_view::npos ? bytes.size() : newline;
    // The +1 counts the newline. number_ is raised first so that the error names the line being
    // read.
    if (bytes_ + take + 1 > kMaxScriptBytes) {
      ++number_;
      return Fail("the script is larger than 256 MiB");
    }
    // The +1 leaves room for a '\r' that is stripped later; Line checks the exact length after
    // stripping.
    if (partial_.size() + take > kMaxScriptLineLength + 1) {
      // Whatever follows, the line is too long: no need to wait for its end.
      ++number_;
      return Fail("line longer than " + std::to_string(kMaxScriptLineLength) + " characters");
    }
    partial_.append(bytes.data(), take);
    bytes_ += take;
    // Without a newline, the bytes wait in partial_ for the next Feed or for Finish.
    if (newline == std::string_view::npos) break;
    ++bytes_;
    bytes.remove_prefix(newline + 1);
    ++number_;
    // A view into partial_, so Line must run before partial_ is cleared.
    std::string_view line = partial_;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    bool good = Line(line);
    partial_.clear();
    if (!good) return false;
  }
  return true;
}

bool ScriptParser::Finish() {
  if (failed_ || finished_) return !failed_;
  finished_ = true;
  ++number_;
  if (!partial_.empty()) return Fail("truncated line: the script does not end with a newline");
  if (!headerSeen_) return Fail("no header line (varnock-input 1 start=TICK frame=MS [seed=SEED])");
  if (!ended_) {
    // A recording cut short ends with its last line.
    ScriptLine end;
    end.kind = ScriptLine::Kind::End;
    // With no event lines, the end line falls on the start tick.
    end.tick = lineCount_ == 0 ? header_.startTick : lastTick_;
    lines_.push_back(end);
    ++lineCount_;
    lastTick_ = end.tick;
    ended_ = true;
  }
  return true;
}

bool ScriptParser::Take(ScriptLine& line) {
  // Hands lines out first in, first out.
  if (lines_.empty()) return false;
  line = lines_.front();
  lines_.pop_front();
  return true;
}

bool ScriptParser::Line(std::string_view line) {
  if (line.size() > kMaxScriptLineLength) {
    return Fail("line longer than " + std::to_string(kMaxScriptLineLength) + " characters");
  }
  if (line.find('\0') != std::string_view::npos) return Fail("a NUL byte in the line");
  std::vector<std::string_view> fields = Fields(line);
  // Fields never returns an empty field, so fields[0][0] exists. Comment lines are skipped even
  // before the header.
  if (fields.empty() || fields[0][0] == '#') return true;
  if (!headerSeen_) return HeaderLine(fields);
  // Only an "end" line sets ended_; lines may still follow a "close" line.
  if (ended_) return Fail("a line after the end line");
  return Event(fields);
}

bool ScriptParser::Fail(const std::string& message) {
  failed_ = true;
  // A failed script yields nothing more through Take.
  lines_.clear();
  error_ = std::to_string(number_) + ": " + Printable(message);
  return false;
}

bool ScriptParser::Tick(std::string_view text, const char* what, uint32_t& tick) {
  std::optional<long long> value = Number(text, 0, UINT32_MAX);
  if (!value) return Fail(std::string(what) + " '" + std::string(text) + "' is not a tick from 0 to 4294967295");
  tick = static_cast<uint32_t>(*value);
  return true;
}

bool ScriptParser::HeaderLine(const std::vector<std::string_view>& fields) {
  if (fields[0] != "varnock-input") return Fail("the first line is not a header (varnock-input 1 ...)");
  if (fields.size() < 2 || fields[1] != "1") return Fail("unknown script version (1 expected)");
  bool haveStart = false, haveFrame = false;
  for (size_t i = 2; i < fields.size(); ++i) {
    std::string_view field = fields[i];
    size_t equals = field.find('=');
    std::string_view name = field.substr(0, equals);
    std::string_view value = equals == std::string_view::npos ? std::string_view() : field.substr(equals + 1);
    // A field without '=' fails here, so name and value below are always split at '='.
    if (equals == std::string_view::npos) return Fail("field '" + std::string(field) + "' has no value");
    if (name == "start") {
      if (haveStart) return Fail("start given twice");
      if (!Tick(value, "start", header_.startTick)) return false;
      haveStart = true;
    } else if (name == "frame") {
      if (haveFrame) return Fail("frame given twice");
      std::optional<long long> ms = Number(value, 1, kMaxFrameMs);
      if (!ms) return Fail("frame '" + std::string(value) + "' is not a period from 1 to 1000 ms");
      header_.frameMs = static_cast<uint32_t>(*ms);
      haveFrame = true;
    } else if (name == "seed") {
      if (header_.hasSeed) return Fail("seed given twice");
      if (!Tick(value, "seed", header_.seed)) return false;
      header_.hasSeed = true;
    } else if (name == "language") {
      if (!header_.language.empty()) return Fail("language given twice");
      // A language code is 1 to 8 lowercase ASCII letters.
      bool letters = !value.empty() && value.size() <= 8 &&
                     value.find_first_not_of("abcdefghijklmnopqrstuvwxyz") == std::string_view::npos;
      if (!letters) return Fail("language '" + std::string(value) + "' is not a language code");
      header_.language = value;
    } else {
      return Fail("unknown header field '" + std::string(name) + "'");
    }
  }
  if (!haveStart) return Fail("the header has no start=TICK");
  if (!haveFrame) return Fail("the header has no frame=MS");
  // SinceStart wraps, so a seed before the start becomes huge. With start=100 and seed=50, 50-100
  // wraps to 4294967246, which is at least 0x80000000, so the header fails.
  if (header_.hasSeed && SinceStart(header_, header_.seed) >= kMaxSpanMs) {
    return Fail("the seed tick lies before the start tick");
  }
  headerSeen_ = true;
  return true;
}

bool ScriptParser::Event(const std::vector<std::string_view>& fields) {
  ScriptLine line;
  if (!Tick(fields[0], "tick", line.tick)) return false;
  // On the wrapping clock, a start of 4294967000 and a tick of 200 give since = 496, which is
  // accepted.
  uint32_t since = SinceStart(header_, line.tick);
  if (since >= kMaxSpanMs) return Fail("tick " + std::to_string(line.tick) + " lies before the start tick or too far after it");
  // Equal ticks are allowed; only a decrease fails.
  if (since < lastSince_) return Fail("tick " + std::to_string(line.tick) + " goes backwards");
  if (fields.size() == 1) return Fail("truncated line: no input state after the tick");
  // "close" and "end" count only as the sole field after the tick. "10 end x=1" goes to InputState
  // and fails on the unknown field "end".
  if (fields.size() == 2 && (fields[1] == "close" || fields[1] == "end")) {
    line.kind = fields[1] == "close" ? ScriptLine::Kind::Close : ScriptLine::Kind::End;
    ended_ = line.kind == ScriptLine::Kind::End;
  } else if (!InputState(fields, line)) {
    return false;
  }
  // lastSince_ moves only once the whole line has parsed.
  lastSince_ = since;
  lines_.push_back(line);
  ++lineCount_;
  lastTick_ = line.tick;
  return true;
}

bool ScriptParser::InputState(const std::vector<std::string_view>& fields, ScriptLine& line) {
  bool haveX = false, haveY = false, haveButtons = false, haveKeys = false;
  for (size_t i = 1; i < fields.size(); ++i) {
    std::string_view field = fields[i];
    size_t equals = field.find('=');
    if (equals == std::string_view::npos) return Fail("unknown field '" + std::string(field) + "'");
    std::string_view name = field.substr(0, equals);
    std::string_view value = field.substr(equals + 1);
    // Points at the matching seen flag, so one check catches both unknown and repeated fields.
    bool* seen = name == "x" ? &haveX : name == "y" ? &haveY : name == "buttons" ? &haveButtons
               : name == "keys" ? &haveKeys : nullptr;
    if (!seen) return Fail("unknown field '" + std::string(name) + "'");
    if (*seen) return Fail(std::string(name) + " given twice");
    *seen = true;
    if (name == "x" || name == "y") {
      std::optional<long long> position = Number(value, -kMaxPointer, kMaxPointer);
      if (!position) return Fail(std::string(name) + " '" + std::string(value) + "' is not a position from -1000000 to 1000000");
      (name == "x" ? line.x : line.y) = static_cast<int>(*position);
    } else if (name == "buttons") {
      std::optional<long long> bits = Number(value, 0, 7);
      if (!bits) return Fail("buttons '" + std::string(value) + "' is not a set of button bits from 0 to 7");
      line.buttons = static_cast<int>(*bits);
    } else if (value != "-") {
      size_t at = 0;
      for (;;) {
        size_t comma = value.find(',', at);
        // Each comma-separated code is checked on its own, so "3,,4" fails on the empty code
        // between the commas.
        std::string_view code = value.substr(at, comma == std::string_view::npos ? std::string_view::npos : comma - at);
        std::optional<long long> scan = Number(code, 1, 255);
        if (!scan) return Fail("key '" + std::string(code) + "' is not a scan code from 1 to 255");
        if (line.keys.test(size_t(*scan))) return Fail("key " + std::string(code) + " listed twice");
        line.keys.set(size_t(*scan));
        if (comma == std::string_view::npos) break;
        at = comma + 1;
      }
    }
  }
  // An input line must carry all four fields; their order does not matter.
  if (!haveX || !haveY || !haveButtons || !haveKeys) {
    return Fail("truncated line: an input line needs x=, y=, buttons= and keys=");
  }
  return true;
}
