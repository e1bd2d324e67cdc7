// The input script of varnock-replay, as the kit records it (VARNOCK_RECORD):
// a header with the clock's start tick, the frame period and the random seed,
// then one line per change of the input state. HACKING.md describes it.
#pragma once

#include <bitset>
#include <cstdint>
#include <string>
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

struct Script {
  uint32_t startTick = 0;
  uint32_t frameMs = 16;
  bool hasSeed = false;
  uint32_t seed = 0;
  std::vector<ScriptLine> lines;   // ticks never go backwards; the last is an end line
};

// Reads the script from `text`. False with `error` set to one line
// ("LINE: what is wrong") for anything that is not a valid script.
bool ParseScript(const std::string& text, Script& script, std::string& error);

// Ticks compared on the script's own clock: milliseconds since the start
// tick, so a clock that wraps past 2^32 still counts upwards.
inline uint32_t SinceStart(const Script& script, uint32_t tick) { return tick - script.startTick; }
