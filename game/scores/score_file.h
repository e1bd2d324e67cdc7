// The top-ten table in "score.dat": ten masked little-endian 32-bit entries.
#pragma once

#include <cstdint>

using ScoreTable = int32_t[10];

// XOR mask of every entry, the same for reading and writing.
constexpr uint32_t kScoreFileMask = 0x6B3A95;

bool ReadScores(ScoreTable& table);
// Puts the score in its place, true if it made the table; `rank`, when
// given, then receives that place.
bool InsertScore(ScoreTable& table, int32_t score, int* rank = nullptr);
bool WriteScores(const ScoreTable& table);
