#pragma once

#include <functional>

class QObject;

namespace pelmiro {

// Runs `action` from the event loop once the event under way has been handled and no mouse
// button is held down any more; not at all when `context` is gone by then. A modal box that came
// up between a press and its release would leave the pressed control stuck down.
void AfterMouseRelease(QObject* context, std::function<void()> action);

}  // namespace pelmiro
