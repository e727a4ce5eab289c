#pragma once

#include <chrono>
#include <mutex>

namespace pelmiro {

// How long the end of the program waits for a save of the settings that is under way.
inline constexpr std::chrono::milliseconds kSaveWaitLimit{3000};

// For the very end of the process: waits until no save of the settings is under way, at most
// `limit`, and returns holding `settingsLock` (the store's lock, which every save holds from its
// first write to its last), so that no save starts after it. Nothing waits for the update
// exchanges themselves. The guard holds nothing when the limit passed first.
std::unique_lock<std::timed_mutex> HoldSavesForExit(std::timed_mutex& settingsLock,
                                                    std::chrono::milliseconds limit);

}  // namespace pelmiro
