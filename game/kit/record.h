// Recording the input the game saw, for a replay.
#pragma once

#include <cstdint>
#include <string>

namespace kit {

// Input recording (record.cpp), on only with VARNOCK_RECORD=FILE at KitInit:
// the header's clock, a line at each pump whose input state changed (and
// when the window was closed), the end line at KitEnd.
void RecordStart(uint32_t tick, uint32_t frameMs);
void RecordPump(uint32_t tick, bool closed);
void RecordStop(uint32_t tick);
// The edition of the pictures (KitSetImageLanguage), which the header names
// when it is not the Japanese one, so that a replay shows what was seen.
void RecordLanguage(const std::string& language);

}  // namespace kit
