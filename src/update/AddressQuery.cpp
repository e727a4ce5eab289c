#include "update/AddressQuery.h"

#include "common/Errors.h"
#include "common/MarkupText.h"
#include "common/Texts.h"

namespace pelmiro {

bool RunAddressQuery(const std::string& anchor, THttpClient& client, TAddressState& address,
                     TReports& reports) {
  if (anchor != "getip") return true;
  std::string reply;
  try {
    reply = client.QueryAddress();
  } catch (const TPelmiroError&) {
    return false;
  }
  // Taken whole, line breaks and all; the address line shows its start, as text only.
  address.SetCurrentIp(reply);
  reports.ShowAddress(AddressLineText(reply) + text::kQueryLinkSuffix);
  reports.Notify(text::kModemAddressNotice + reply, text::kInfoTitle, nkInformation);
  return true;
}

}  // namespace pelmiro
