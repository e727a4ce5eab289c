#pragma once

namespace pelmiro {

class TStatusListView;

// Screen readers see the status list as a list whose items are its lines, each named by the
// line's text (the address line, each domain with its status), rather than as a picture. Called
// once by every list; the first call installs the factory that Qt asks for the list's interface.
void InstallStatusListAccessibility();

// Tells screen readers, when one listens, that line `line` has a new text, or (line -1) that
// the lines were made anew.
void NotifyStatusLineChanged(TStatusListView* list, int line);

// Tells screen readers that the keyboard focus moved to a link of line `line`.
void NotifyStatusLineFocused(TStatusListView* list, int line);

}  // namespace pelmiro
