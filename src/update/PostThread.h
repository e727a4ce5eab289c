#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "update/UpdateContext.h"
#include "update/UpdateFailure.h"
#include "update/UpdateRunState.h"

namespace pelmiro {

// The worker of one domain in an update run: waits its turn on UpdateLock, makes the exchange
// for its entry, and reports the result through the main thread.
class TPostThread {
 public:
  // Makes a worker for entry `domainIndex` of `run` and queues it on the context's update queue,
  // whose thread runs it when the workers queued before it are done; nobody waits for it. Throws
  // std::system_error when the queue has no thread and none can be had.
  static void Create(const TUpdateContext& ctx, std::int32_t domainIndex,
                     std::shared_ptr<TUpdateRunState> run);

  // A worker alone is a run of its own.
  TPostThread(const TUpdateContext& ctx, std::int32_t domainIndex,
              std::shared_ptr<TUpdateRunState> run = std::make_shared<TUpdateRunState>());

  // The body, on the calling thread. Never throws, and UpdateLock is released on every path. A
  // failed exchange, a short reply or a failed save ends the domain's line in the error colour
  // (the run's first failure in a notice as well); a vanished entry or one that is now the
  // placeholder ends it without a report.
  void Execute() noexcept;

  const std::int32_t DomainIndex;

 private:
  void Run();
  // Saves the settings, with the confirmed address when `storesAddress`; false (the failure
  // reported, the store as the file holds it) when the save failed.
  bool SaveResult(bool storesAddress);
  void ReportFailure(TUpdateFailure failure, const std::string& error = {});

  const TUpdateContext ctx_;
  const std::shared_ptr<TUpdateRunState> run_;
};

}  // namespace pelmiro
