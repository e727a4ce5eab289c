#pragma once

#include "update/UpdateContext.h"

namespace pelmiro {

// Marks every configured domain "updating" and queues one worker per domain, in the list's order,
// behind the workers of earlier runs; the workers share the run's state. Main thread only;
// returns at once.
void UpdateAll(const TUpdateContext& ctx);

}  // namespace pelmiro
