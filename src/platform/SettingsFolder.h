#pragma once

#include <string>

namespace pelmiro {

// Where pelmi.ini, pelmi.conf and pelmi.patterns live, decided once at start so that one run
// never mixes two places. A copy of the program in a folder its user can write to (a build
// folder, a portable copy) keeps them beside itself; an installed program keeps them in
// <config home>/pelmiro/: one whose folder the user cannot write to, and one installed with
// its menu entry, even where its user may write (root in /usr/bin, anyone in ~/.local/bin).

// The settings folder, with a trailing '/', for the executable's folder `exeDir`.
// Throws TPelmiroError when the user's config folder is needed but has no name (no home).
std::string SettingsFolder(const std::string& exeDir);

// Whether `exeDir` is the bin folder of an installed program: <prefix>/bin, with the program's
// menu entry in <prefix>/share/applications.
bool IsInstalledIn(const std::string& exeDir);

// The same choice with the writability of `exeDir` given. When the config folder is chosen it
// is created, with any missing parent, with mode 0700; a folder that exists is left as it is,
// and one that cannot be made is left for the first save to report.
std::string SettingsFolderFor(const std::string& exeDir, bool exeDirWritable);

}  // namespace pelmiro
