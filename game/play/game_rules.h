// The fixed numbers of a timed game.
#pragma once

#include <cstdint>

inline constexpr uint32_t kStartTime = 15000;        // main clock at the start, ms
inline constexpr uint32_t kWrongPenalty = 5000;      // taken off the main clock, ms
inline constexpr int32_t kScoreCap = 999999;
inline constexpr double kSpeedFactor = 1.2;          // answered with bonus time left
inline constexpr double kWrongFactor = 0.2;          // a wrong answer earns a fifth
inline constexpr uint32_t kAnswerDisplayTime = 500;  // verdict shown, ms
inline constexpr uint32_t kEndDelay = 3000;          // from the time-out to the return, ms
inline constexpr uint32_t kBannerTime = 2000;        // level-up banner, ms
inline constexpr int32_t kTopLevel = 12;

// The bonus clock each new puzzle receives, by level (1..12).
uint32_t BonusTimeTable(int32_t level);

// The score at which the level rises from the given level (1..12).
int32_t LevelUpScoreTable(int32_t level);
