#pragma once

#include "update/UpdateContext.h"

namespace pelmiro {

// Marks every configured domain "updating" and starts one detached worker per domain; the
// workers share the run's state. Main thread only; returns at once.
void UpdateAll(const TUpdateContext& ctx);

}  // namespace pelmiro
