#include "update/HttpAddress.h"

#include <algorithm>
#include <string>

#include "common/Errors.h"
#include "update/PercentEscape.h"

namespace pelmiro {
namespace {

// The pieces of an address reference; the fragment is already gone.
struct TReference {
  bool HasScheme = false;
  std::string_view Scheme;
  bool HasAuthority = false;
  std::string_view Authority;
  std::string_view Path;
  bool HasQuery = false;
  std::string_view Query;
};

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

TReference Split(std::string_view text) {
  TReference ref;
  if (const auto hash = text.find('#'); hash != std::string_view::npos) text = text.substr(0, hash);
  const auto colon = text.find(':');
  if (colon != std::string_view::npos && colon < text.find_first_of("/?") &&
      IsScheme(text.substr(0, colon))) {
    ref.HasScheme = true;
    ref.Scheme = text.substr(0, colon);
    text.remove_prefix(colon + 1);
  }
  if (text.starts_with("//")) {
    text.remove_prefix(2);
    const auto end = std::min(text.find_first_of("/?"), text.size());
    ref.HasAuthority = true;
    ref.Authority = text.substr(0, end);
    text.remove_prefix(end);
  }
  const auto question = std::min(text.find('?'), text.size());
  ref.Path = text.substr(0, question);
  if (question < text.size()) {
    ref.HasQuery = true;
    ref.Query = text.substr(question + 1);
  }
  return ref;
}

// Drops the last segment of `out` together with the slash before it.
void DropLastSegment(std::string& out) {
  const auto slash = out.rfind('/');
  out.erase(slash == std::string::npos ? 0 : slash);
}

// "." and ".." segments are applied, so that no path climbs above the root.
std::string RemoveDotSegments(std::string_view in) {
  std::string out;
  while (!in.empty()) {
    if (in.starts_with("../")) {
      in.remove_prefix(3);
    } else if (in.starts_with("./") || in.starts_with("/./")) {
      in.remove_prefix(2);
    } else if (in == "/.") {
      in = "/";
    } else if (in.starts_with("/../")) {
      in.remove_prefix(3);
      DropLastSegment(out);
    } else if (in == "/..") {
      in = "/";
      DropLastSegment(out);
    } else if (in == "." || in == "..") {
      in = {};
    } else {
      const auto end = std::min(in.find('/', 1), in.size());
      out.append(in.substr(0, end));
      in.remove_prefix(end);
    }
  }
  return out;
}

// A request target keeps its bytes, except those that would break the request line or are not
// ASCII: those go out escaped.
std::string EscapeTarget(std::string_view text) {
  return PercentEscape(text, [](unsigned char byte) { return byte <= 0x20 || byte >= 0x7F; });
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

// Host and port of an authority; a user name or password in it is dropped, so that no
// credentials ever go out.
void SetAuthority(THttpAddress& address, std::string_view authority) {
  if (const auto at = authority.rfind('@'); at != std::string_view::npos) {
    authority.remove_prefix(at + 1);
  }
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

bool IsHttp(std::string_view scheme) {
  if (scheme.size() != 4) return false;
  for (std::size_t i = 0; i < 4; ++i) {
    const char c = scheme[i];
    const char lower = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    if (lower != "http"[i]) return false;
  }
  return true;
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
  const std::string_view baseTarget = base.Target;
  const auto baseQuestion = std::min(baseTarget.find('?'), baseTarget.size());
  const std::string_view basePath = baseTarget.substr(0, baseQuestion);

  // Reference resolution as the URI standard gives it: what the reference names replaces the
  // base from that piece on.
  THttpAddress result;
  std::string path;
  bool hasQuery = ref.HasQuery;
  std::string_view query = ref.Query;
  if (ref.HasScheme || ref.HasAuthority) {
    if (ref.HasScheme && !IsHttp(ref.Scheme)) {
      throw TPelmiroError("redirected to a location that is not http://");
    }
    if (!ref.HasAuthority) throw TPelmiroError("an address without a host");
    SetAuthority(result, ref.Authority);
    path = RemoveDotSegments(ref.Path);
  } else {
    result.Host = base.Host;
    result.Port = base.Port;
    if (ref.Path.empty()) {
      path = std::string(basePath);
      if (!ref.HasQuery && baseQuestion < baseTarget.size()) {
        hasQuery = true;
        query = baseTarget.substr(baseQuestion + 1);
      }
    } else if (ref.Path.starts_with('/')) {
      path = RemoveDotSegments(ref.Path);
    } else {
      const auto slash = basePath.rfind('/');
      const std::string merged =
          (slash == std::string_view::npos ? std::string("/")
                                           : std::string(basePath.substr(0, slash + 1))) +
          std::string(ref.Path);
      path = RemoveDotSegments(merged);
    }
  }
  if (path.empty() || path.front() != '/') path.insert(path.begin(), '/');
  result.Target = EscapeTarget(path);
  // Appended piece by piece: g++ 12 at -O3 gives a false -Wrestrict warning on "?" + string.
  if (hasQuery) result.Target.append("?").append(EscapeTarget(query));
  return result;
}

THttpAddress MakeHttpAddress(std::string_view hostPort, std::string_view path) {
  std::string text = "http://";
  text.append(hostPort);
  text.append(path);
  return ResolveHttpAddress(THttpAddress{}, text);
}

}  // namespace pelmiro
