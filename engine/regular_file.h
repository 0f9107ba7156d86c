// Opening a file the game reads by name (scenes, included files, the preference store, kept
// meshes, replays): only a regular file is read, and opening never waits. A FIFO or a device at
// such a name would otherwise hold the game for good, or feed it without end.
#pragma once

#include <cstddef>
#include <string>

namespace hush {

enum class FileRead {
  Read,        // the whole file is in `contents`
  Missing,     // nothing at the name
  NotRegular,  // a directory, FIFO, socket or device
  TooLarge,    // larger than the limit (by its size, or by what was read)
  Failed,      // open or read failed otherwise
};

// The file's descriptor, opened read-only and close-on-exec, or -1 with the reason in `why` and
// in `result`. Symbolic links are followed (the target must be a regular file).
int openRegularFile(const std::string& path, FileRead* result, std::string* why);

// Reads a regular file whole, at most `maxBytes`: the size is checked before reading and the
// read stops at the limit whatever the size said (a file still growing). `why` says what went
// wrong in a few words ("not a regular file", "3221225472 bytes; at most 64 MiB", the system's
// reason).
FileRead readRegularFile(const std::string& path, size_t maxBytes, std::string* contents, std::string* why);

}  // namespace hush
