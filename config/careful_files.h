// File handling shared by the settings file and the score file: opening that
// never blocks on a FIFO or device carrying the name, whole writes, and the
// clean-up of temporaries that killed writes left behind.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

// Opens an existing file with ACCESS (O_RDONLY, O_WRONLY, plus flags) and keeps
// it only if it is a regular file; -1 with errno set otherwise.
int OpenRegularFile(const char* path, int access);

// Writes all SIZE bytes, going on after interruptions; false on any failure.
bool WriteWhole(int fd, const void* bytes, size_t size);

// The folder part of PATH: "." for a bare name, "/" for a file at the root.
std::string FolderOf(const std::string& path);

// Whether the open FD is still the file that PATH names (no link followed).
bool SameFile(int fd, const std::string& path);

// A new file FOLDER/PREFIX<12 hex digits>SUFFIX made with O_EXCL, so nothing
// already there (a planted link included) is followed or reused, and locked
// for as long as it is open: a locked temporary belongs to a write under way,
// an unlocked one to a write that was killed. -1 with errno set on failure.
int CreateLockedTemporary(const std::string& folder, std::string_view prefix, std::string_view suffix,
                          mode_t mode, std::string& path);

// Whether NAME is exactly what CreateLockedTemporary makes with PREFIX and
// SUFFIX, so a clean-up never takes a file of the player's for one of ours.
bool IsTemporaryName(std::string_view name, std::string_view prefix, std::string_view suffix);

// Removes the regular files of ours in FOLDER whose names ISOURS accepts and
// that no running write holds locked (writers lock their temporaries).
void RemoveUnlockedTemporaries(const std::string& folder,
                            const std::function<bool(std::string_view)>& isOurs);
