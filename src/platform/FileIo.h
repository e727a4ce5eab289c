#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>
#include <vector>

namespace pelmiro {

// What ReadRegularFile found under a name.
struct TFileRead {
  enum class TState {
    Read,        // `bytes` holds the whole file
    Missing,     // nothing under that name (or a link to nothing)
    NotRegular,  // a folder, a pipe or a device: never waited on
    Unreadable,  // a regular file that cannot be opened or read; `error` says why
    TooLarge,    // a regular file larger than the limit; nothing of it is kept
  };
  TState State = TState::Missing;
  std::string Bytes;
  int Error = 0;  // errno when Unreadable
};

// The whole content of a regular file of at most `limit` bytes. A larger file is not read: its
// size is looked at first, and since a file may grow while it is read (or report no size, as
// /proc does), no more than `limit` + 1 bytes are ever read either.
TFileRead ReadRegularFile(const std::string& path, std::size_t limit);

// Whether anything but a folder stands under the name (links followed): a file, or a device or
// pipe that a read would refuse.
bool ExistsAsNonFolder(const std::string& path);

// Removes the name from its folder; false (errno tells why) when it cannot.
bool RemoveFile(const std::string& path);

// A size as a person reads it: "16 MiB", "64 KiB", "100 bytes".
std::string FileSizeText(std::size_t bytes);

// Replaces (or creates) the file at `path` with `bytes`: a temporary file in the same folder is
// written, flushed to disk and renamed over the target, so a failure or a crash at any moment
// leaves either the old file or the new one. The file gets exactly `mode`.
// When `path` is a symbolic link (or a chain of them), the file it finally names is replaced,
// in that file's own folder, and the links stay; a dangling link gets its file made. A file
// its user may not write, or that has no write bit at all (marked read-only), is not replaced.
// Returns false on failure (errno tells why); the temporary file stays behind only when the
// process dies in the middle (see RemoveStaleTemporaryFiles).
bool WriteFileAtomically(const std::string& path, const std::string& bytes, mode_t mode);

// Removes what saves of `path` cut short by a crash left behind: in the folder of the file that
// `path` finally names, the regular files of this user named exactly as WriteFileAtomically
// names its temporary files, last changed more than `minAgeSeconds` ago (or that far ahead of
// the clock, which was set back since). Nothing else is ever touched; failures are ignored.
void RemoveStaleTemporaryFiles(const std::string& path, int minAgeSeconds);

// The lines of a text file, ended by LF or CR LF; the end of the text ends the last line.
std::vector<std::string> SplitFileLines(const std::string& text);

}  // namespace pelmiro
