// A redirect's Location header, from outside, resolved against the address just asked. What the
// client then connects to and asks for must be a plain-http address it can put on a request:
// a valid host and port, no credentials, a request target of visible ASCII that starts with "/"
// and holds no fragment. Resolving that address again, as an absolute address or by its own
// target, gives it back unchanged; and a second redirect from it keeps all of the above.
//
// The input: the first byte picks the address asked (one of the bases below); the rest is the
// Location value.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "FuzzKit.h"
#include "common/Errors.h"
#include "update/HttpAddress.h"

namespace pelmiro::fuzz {
namespace {

bool IsAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsHexDigit(char c) { return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// A host the client may connect to: a name of letters, digits and "-._~", or an IPv6 literal in
// brackets.
bool IsValidHost(std::string_view host) {
  if (host.empty()) return false;
  if (host.front() == '[') {
    if (host.size() < 4 || host.back() != ']') return false;
    for (const char c : host.substr(1, host.size() - 2)) {
      if (!IsHexDigit(c) && c != ':' && c != '.') return false;
    }
    return true;
  }
  for (const char c : host) {
    if (!IsAlpha(c) && !IsDigit(c) && c != '-' && c != '.' && c != '_' && c != '~') return false;
  }
  return true;
}

std::string Describe(const THttpAddress& address) {
  return "host \"" + Printable(address.Host) + "\" port " + std::to_string(address.Port) +
         " target \"" + Printable(address.Target) + "\"";
}

bool Same(const THttpAddress& a, const THttpAddress& b) {
  return a.Host == b.Host && a.Port == b.Port && a.Target == b.Target;
}

// The address, or nothing when the client refuses the location; any other exception escapes and
// ends the run as a crash.
std::optional<THttpAddress> Resolve(const THttpAddress& base, std::string_view location) {
  try {
    return ResolveHttpAddress(base, location);
  } catch (const TPelmiroError&) {
    return std::nullopt;
  }
}

void CheckAddress(const THttpAddress& address, std::string_view location) {
  const std::string context = Describe(address) + " from \"" + Printable(location) + "\"";
  FUZZ_CHECK(IsValidHost(address.Host), context);
  FUZZ_CHECK(address.Port != 0, context);
  const std::string expectedHeader =
      address.Port == 80 ? address.Host : address.Host + ":" + std::to_string(address.Port);
  FUZZ_CHECK(address.HostHeader() == expectedHeader, context);
  FUZZ_CHECK(address.HostHeader().find('@') == std::string::npos, context);

  const std::string& target = address.Target;
  FUZZ_CHECK(target.starts_with('/'), context);
  for (const char c : target) {
    const auto byte = static_cast<unsigned char>(c);
    FUZZ_CHECK(byte >= 0x21 && byte <= 0x7E && c != '#', context);
  }
}

// The address names itself: written out in full, or by its own target against itself.
void CheckStable(const THttpAddress& address) {
  const std::string absolute = "http://" + address.HostHeader() + address.Target;
  const std::optional<THttpAddress> again = Resolve(address, absolute);
  FUZZ_CHECK(again && Same(*again, address), Describe(address) + " written out as \"" +
                                                 Printable(absolute) + "\" gives " +
                                                 (again ? Describe(*again) : "a refusal"));
  // A target starting with "//" names a host when read as a reference: only the full form
  // holds for it.
  if (address.Target.starts_with("//")) return;
  const std::optional<THttpAddress> self = Resolve(address, address.Target);
  FUZZ_CHECK(self && Same(*self, address), Describe(address) + " by its own target gives " +
                                               (self ? Describe(*self) : "a refusal"));
}

const THttpAddress& Base(unsigned char pick) {
  static const THttpAddress bases[] = {
      MakeHttpAddress("a.example", "/b/c/d;p?q"),
      MakeHttpAddress("qinsor.example", "/updater"),
      MakeHttpAddress("[::1]:81", "/"),
      MakeHttpAddress("127.0.0.1:8080", "/x/y/?"),
  };
  return bases[pick % (sizeof bases / sizeof bases[0])];
}

}  // namespace
}  // namespace pelmiro::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace pelmiro;
  using namespace pelmiro::fuzz;

  if (size == 0) return 0;
  const THttpAddress& base = Base(data[0]);
  const std::string_view location(reinterpret_cast<const char*>(data) + 1, size - 1);

  const std::optional<THttpAddress> address = Resolve(base, location);
  if (!address) return 0;
  CheckAddress(*address, location);
  CheckStable(*address);

  // The same location once more, now against where the first one led.
  if (const std::optional<THttpAddress> next = Resolve(*address, location)) {
    CheckAddress(*next, location);
    CheckStable(*next);
  }
  return 0;
}
