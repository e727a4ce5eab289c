#pragma once

#include <string>

#include "common/AddressState.h"
#include "common/Reports.h"
#include "update/HttpClient.h"

namespace pelmiro {

// The "getip" link: asks the service at which address it sees us and shows the answer.
// Main thread; `client` is the query's own client, never the workers'. Any other anchor than
// exactly "getip" does nothing (and returns true). Returns false when the exchange failed: then
// nothing has changed and the caller shows its message box.
bool RunAddressQuery(const std::string& anchor, THttpClient& client, TAddressState& address,
                     TReports& reports);

}  // namespace pelmiro
