// File handling shared by the settings file and the score file: opening that
// never blocks on a FIFO or device carrying the name, whole writes, and the
// clean-up of temporaries that killed writes left behind.
#pragma once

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

// Removes the regular files of ours in FOLDER whose names ISOURS accepts and
// that no running write holds locked (writers lock their temporaries).
void RemoveUnlockedTemporaries(const std::string& folder,
                            const std::function<bool(std::string_view)>& isOurs);
