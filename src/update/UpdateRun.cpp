#include "update/UpdateRun.h"

#include <cstdint>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "common/Texts.h"
#include "update/PostThread.h"

namespace pelmiro {

void UpdateAll(const TUpdateContext& ctx) {
  std::vector<std::string> domains;
  {
    const std::lock_guard lock(ctx.Settings.Lock());
    domains = ctx.Settings.Domains;
  }
  const auto run = std::make_shared<TUpdateRunState>();
  for (std::size_t i = 0; i < domains.size(); ++i) {
    if (domains[i] == text::DomainPlaceholder) continue;  // not configured yet
    const auto index = static_cast<std::int32_t>(i);
    ctx.Reports.SetDomainStatus(index, text::kUpdatingStatus);
    try {
      TPostThread::Create(ctx, index, run);
    } catch (const std::system_error&) {
      // No thread could be had for the queue: this line keeps "updating" until the next run, and
      // the remaining domains still get their chance.
    }
  }
}

}  // namespace pelmiro
