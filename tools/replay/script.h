// The input script of varnock-replay, as the kit records it (VARNOCK_RECORD):
// a header with the clock's start tick, the frame period and the random seed,
// then one line per change of the input state. HACKING.md describes it.
//
// The parser takes the script in pieces of any size and keeps no more than
// the lines parsed and not yet taken, so a script of any length is read with
// the same small amount of memory.
#pragma once

#include <bitset>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

struct ScriptLine {
  enum class Kind { Input, Close, End };
  Kind kind = Kind::Input;
  uint32_t tick = 0;
  int x = 0;               // pointer, back-buffer pixels
  int y = 0;
  int buttons = 0;         // 1 left, 2 right, 4 middle
  std::bitset<256> keys;   // held scan codes
};

struct ScriptHeader {
  uint32_t startTick = 0;
  uint32_t frameMs = 16;
  bool hasSeed = false;
  uint32_t seed = 0;
  // The edition the session was played in; empty for Japanese, which a
  // recording without language= is.
  std::string language;
};

// The longest line a script may hold, and the largest script.
constexpr size_t kMaxScriptLineLength = 4096;
constexpr uint64_t kMaxScriptBytes = uint64_t{256} << 20;

class ScriptParser {
 public:
  // The next piece of the script. False once the script is found not valid;
  // Error() then says where and why, and later calls change nothing.
  bool Feed(std::string_view bytes);
  // The end of the script: false if what came was not a whole script. A
  // script without an end line gets one at the tick of its last line.
  bool Finish();

  bool HeaderSeen() const { return headerSeen_; }
  const ScriptHeader& Header() const { return header_; }
  // The oldest line parsed and not yet taken; false when none is waiting.
  // Ticks never go backwards, and the last line of a finished script is an
  // end line.
  bool Take(ScriptLine& line);
  // Lines parsed so far, taken or not, and the tick of the latest one.
  uint64_t LineCount() const { return lineCount_; }
  uint32_t LastTick() const { return lastTick_; }
  // "LINE: what is wrong", one line of printable text.
  const std::string& Error() const { return error_; }

 private:
  bool Line(std::string_view line);
  bool Fail(const std::string& message);
  bool Tick(std::string_view text, const char* what, uint32_t& tick);
  bool HeaderLine(const std::vector<std::string_view>& fields);
  bool Event(const std::vector<std::string_view>& fields);
  bool InputState(const std::vector<std::string_view>& fields, ScriptLine& line);

  ScriptHeader header_;
  std::deque<ScriptLine> lines_;
  std::string partial_;     // the start of a line whose newline has not come yet
  uint64_t bytes_ = 0;
  uint64_t number_ = 0;     // of the line being read
  uint64_t lineCount_ = 0;
  uint32_t lastTick_ = 0;
  uint32_t lastSince_ = 0;
  bool headerSeen_ = false;
  bool ended_ = false;
  bool failed_ = false;
  bool finished_ = false;
  std::string error_;
};

// Text from a script made fit for one line of a message: bytes outside
// printable ASCII are written as \xNN.
std::string Printable(std::string_view text);

// Ticks compared on the script's own clock: milliseconds since the start
// tick, so a clock that wraps past 2^32 still counts upwards.
inline uint32_t SinceStart(const ScriptHeader& header, uint32_t tick) { return tick - header.startTick; }
