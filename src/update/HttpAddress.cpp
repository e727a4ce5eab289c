#include "update/HttpAddress.h"

#include <algorithm>
#include <boost/url/parse.hpp>
#include <boost/url/scheme.hpp>
#include <boost/url/url.hpp>
#include <string>

#include "common/Errors.h"
#include "update/PercentEscape.h"

namespace pelmiro {
namespace {

namespace urls = boost::urls;

bool IsAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsHexDigit(char c) { return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

bool IsScheme(std::string_view text) {
  if (text.empty() || !IsAlpha(text[0])) return false;
  for (const char c : text) {
    if (!IsAlpha(c) && !IsDigit(c) && c != '+' && c != '-' && c != '.') return false;
  }
  return true;
}

// A Location value taken apart where a browser takes it apart, made fit for Boost.URL.
struct TReference {
  bool HasAuthority = false;
  std::string_view Authority;  // without credentials
  std::string PathAndQuery;    // escaped (ToUriText)
};

// Servers send Location values that are not quite URI references, and browsers follow them: with
// spaces or non-ASCII bytes, "|" or "[]" in a query, a ":" in a relative path. In the path and
// the query, every byte that has no place there as it stands is escaped here, and so is every
// "%", so that decoding the resolved path and query once gives the value's own bytes back.
std::string ToUriText(std::string_view pathAndQuery) {
  constexpr std::string_view kMisplaced = "\"%:<>[\\]^`{|}";
  return PercentEscape(pathAndQuery, [kMisplaced](unsigned char byte) {
    return byte <= 0x20 || byte >= 0x7F ||
           kMisplaced.find(static_cast<char>(byte)) != std::string_view::npos;
  });
}

// The fragment goes. What precedes the first ":" is the scheme when it can be one: only http is
// followed, and only to a host. An authority follows "//".
TReference Split(std::string_view text) {
  text = text.substr(0, text.find('#'));
  if (const auto colon = text.find(':');
      colon < text.find_first_of("/?") && IsScheme(text.substr(0, colon))) {
    if (urls::string_to_scheme(text.substr(0, colon)) != urls::scheme::http) {
      throw TPelmiroError("redirected to a location that is not http://");
    }
    text.remove_prefix(colon + 1);
    if (!text.starts_with("//")) throw TPelmiroError("an address without a host");
  }
  TReference ref;
  if (text.starts_with("//")) {
    const auto end = std::min(text.find_first_of("/?", 2), text.size());
    ref.HasAuthority = true;
    ref.Authority = text.substr(2, end - 2);
    // Credentials are never sent anywhere.
    if (const auto at = ref.Authority.rfind('@'); at != std::string_view::npos) {
      ref.Authority.remove_prefix(at + 1);
    }
    text.remove_prefix(end);
  }
  ref.PathAndQuery = ToUriText(text);
  return ref;
}

// The bytes that ToUriText escaped, back as they were; a "+" stays a "+".
std::string Decoded(urls::pct_string_view text) { return text.decode(urls::encoding_opts(false)); }

// Boost.URL 1.81 keeps the ".." segments that would climb above the root ("/../g"), where the
// URI standard drops them.
void DropSegmentsAboveRoot(std::string& path) {
  std::size_t above = 0;
  while (path.compare(above, 3, "/..") == 0 &&
         (path.size() == above + 3 || path[above + 3] == '/')) {
    above += 3;
  }
  path.erase(0, above);
}

// A request target keeps its bytes, except those that would break the request line or are not
// ASCII: those go out escaped.
std::string EscapeTarget(std::string_view text) {
  return PercentEscape(text, [](unsigned char byte) { return byte <= 0x20 || byte >= 0x7F; });
}

// The path and query of `reference` resolved against `basePathAndQuery`, as the URI standard
// gives it, "." and ".." segments applied; as a request target. The host plays no part, and is
// left to our own rules: Boost.URL 1.81 misreads some host names ("1.2.3.4x").
std::string ResolveTarget(const std::string& basePathAndQuery, const TReference& reference) {
  const std::string base_text = "http://h" + ToUriText(basePathAndQuery);
  const std::string reference_text = (reference.HasAuthority ? "//h" : "") + reference.PathAndQuery;
  const auto base_uri = urls::parse_uri(base_text);
  const auto reference_uri = urls::parse_relative_ref(reference_text);
  if (!base_uri || !reference_uri) {
    throw TPelmiroError("an address that cannot be read: " + reference_text);
  }
  urls::url resolving(*base_uri);
  if (!resolving.resolve(*reference_uri)) {
    throw TPelmiroError("an address that cannot be resolved: " + reference_text);
  }
  // Read again: after a resolution, Boost.URL 1.81 can misreport the decoded sizes of the parts.
  const auto resolved = urls::parse_uri(resolving.buffer());
  if (!resolved) throw TPelmiroError("an address that cannot be resolved: " + reference_text);

  std::string path = Decoded(resolved->encoded_path());
  DropSegmentsAboveRoot(path);
  if (path.empty() || path.front() != '/') path.insert(path.begin(), '/');
  std::string target = EscapeTarget(path);
  // Appended piece by piece: g++ 12 at -O3 gives a false -Wrestrict warning on "?" + string.
  if (resolved->has_query())
    target.append("?").append(EscapeTarget(Decoded(resolved->encoded_query())));
  return target;
}

bool IsHostName(std::string_view host) {
  if (host.empty()) return false;
  for (const char c : host) {
    if (!IsAlpha(c) && !IsDigit(c) && c != '-' && c != '.' && c != '_' && c != '~') return false;
  }
  return true;
}

bool IsIpv6Literal(std::string_view host) {
  if (host.size() < 4 || host.front() != '[' || host.back() != ']') return false;
  for (const char c : host.substr(1, host.size() - 2)) {
    if (!IsHexDigit(c) && c != ':' && c != '.') return false;
  }
  return true;
}

// Host and port of an authority that holds no credentials any more.
void SetAuthority(THttpAddress& address, std::string_view authority) {
  std::size_t hostEnd = authority.find(':');
  if (authority.starts_with('[')) {
    hostEnd = authority.find(']');
    if (hostEnd != std::string_view::npos) ++hostEnd;
  }
  hostEnd = std::min(hostEnd, authority.size());
  const std::string_view host = authority.substr(0, hostEnd);
  if (!IsHostName(host) && !IsIpv6Literal(host)) {
    throw TPelmiroError("an address without a valid host: " + std::string(authority));
  }
  address.Host = std::string(host);
  address.Port = 80;
  std::string_view port = authority.substr(hostEnd);
  if (port.empty()) return;
  if (port.front() != ':') throw TPelmiroError("an address with a damaged host part");
  port.remove_prefix(1);
  if (port.empty()) return;  // "host:" means the default port
  unsigned long value = 0;
  for (const char c : port) {
    if (!IsDigit(c) || value > 65535) throw TPelmiroError("an address with an invalid port");
    value = value * 10 + static_cast<unsigned long>(c - '0');
  }
  if (value == 0 || value > 65535) throw TPelmiroError("an address with an invalid port");
  address.Port = static_cast<std::uint16_t>(value);
}

}  // namespace

std::string THttpAddress::HostHeader() const {
  return Port == 80 ? Host : Host + ":" + std::to_string(Port);
}

std::string THttpAddress::ConnectHost() const {
  if (Host.size() >= 2 && Host.front() == '[') return Host.substr(1, Host.size() - 2);
  return Host;
}

THttpAddress ResolveHttpAddress(const THttpAddress& base, std::string_view reference) {
  const TReference ref = Split(reference);
  THttpAddress result;
  if (ref.HasAuthority) {
    SetAuthority(result, ref.Authority);
  } else {
    result.Host = base.Host;
    result.Port = base.Port;
  }
  result.Target = ResolveTarget(base.Target, ref);
  return result;
}

THttpAddress MakeHttpAddress(std::string_view hostPort, std::string_view path) {
  std::string text = "http://";
  text.append(hostPort);
  text.append(path);
  return ResolveHttpAddress(THttpAddress{}, text);
}

}  // namespace pelmiro
