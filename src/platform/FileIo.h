#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace pelmiro {

// The whole content of a regular file; nothing when the file is missing, unreadable or not a
// regular file (a pipe or a device is never waited on).
std::optional<std::string> ReadRegularFile(const std::string& path);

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
