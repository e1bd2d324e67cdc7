// Makes one step of the next score-file writes fail as the system would, so
// tests can check that no failure costs the player the old table.
#pragma once

enum class ScoreWriteStep { None, Open, Write, Sync, Close, Rename };

// Every later WriteScores fails at this step until it is set back to None.
void SetScoreWriteFaultForTesting(ScoreWriteStep step);
