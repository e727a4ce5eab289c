// Where a redirect leads: Location values resolved against the address just asked, and the
// addresses the client refuses to follow.
#include "update/HttpAddress.h"

#include <gtest/gtest.h>

#include <string>

#include "common/Errors.h"

namespace pelmiro {
namespace {

TEST(HttpAddress, TheServiceHostGivesHostHeaderAndPort) {
  const struct {
    const char* HostPort;
    const char* Host;
    int Port;
    const char* HostHeader;
  } cases[] = {
      {"qinsor.example", "qinsor.example", 80, "qinsor.example"},
      {"qinsor.example:80", "qinsor.example", 80, "qinsor.example"},
      {"127.0.0.1:8080", "127.0.0.1", 8080, "127.0.0.1:8080"},
      {"[::1]:81", "::1", 81, "[::1]:81"},
      {"Host-Name_1:", "Host-Name_1", 80, "Host-Name_1"},
  };
  for (const auto& c : cases) {
    const THttpAddress address = MakeHttpAddress(c.HostPort, "/updater");
    EXPECT_EQ(address.ConnectHost(), c.Host) << c.HostPort;
    EXPECT_EQ(address.Port, c.Port) << c.HostPort;
    EXPECT_EQ(address.HostHeader(), c.HostHeader) << c.HostPort;
    EXPECT_EQ(address.Target, "/updater") << c.HostPort;
  }
}

TEST(HttpAddress, LocationsResolveAsInABrowser) {
  // The base is http://a.example/b/c/d;p?q.
  THttpAddress base = MakeHttpAddress("a.example", "/b/c/d;p?q");
  const struct {
    const char* Location;
    const char* HostHeader;
    const char* Target;
  } cases[] = {
      {"g", "a.example", "/b/c/g"},
      {"./g", "a.example", "/b/c/g"},
      {"g/", "a.example", "/b/c/g/"},
      {"/g", "a.example", "/g"},
      {"//g.example", "g.example", "/"},
      {"//g.example:8080/x", "g.example:8080", "/x"},
      {"?y", "a.example", "/b/c/d;p?y"},
      {"g?y", "a.example", "/b/c/g?y"},
      {"#s", "a.example", "/b/c/d;p?q"},
      {"g#s", "a.example", "/b/c/g"},
      {"", "a.example", "/b/c/d;p?q"},
      {".", "a.example", "/b/c/"},
      {"..", "a.example", "/b/"},
      {"../g", "a.example", "/b/g"},
      {"../../g", "a.example", "/g"},
      {"../../../../g", "a.example", "/g"},
      {"/./g", "a.example", "/g"},
      {"/../g", "a.example", "/g"},
      {"g.", "a.example", "/b/c/g."},
      {"..g", "a.example", "/b/c/..g"},
      {"./g/.", "a.example", "/b/c/g/"},
      {"g/../h", "a.example", "/b/c/h"},
      {"HTTP://Other.example/x?y=1&z", "Other.example", "/x?y=1&z"},
      {"http://other.example:80", "other.example", "/"},
      // Credentials in a location are never sent anywhere.
      {"http://user:pw@other.example/x", "other.example", "/x"},
      {"//user@other.example:81/x", "other.example:81", "/x"},
      // Bytes that would break the request line go out escaped.
      {"/a b\r\nX: y", "a.example", "/a%20b%0D%0AX:%20y"},
      {"/\xF2\xE5?\x01", "a.example", "/%F2%E5?%01"},
  };
  for (const auto& c : cases) {
    const THttpAddress address = ResolveHttpAddress(base, c.Location);
    EXPECT_EQ(address.HostHeader(), c.HostHeader) << c.Location;
    EXPECT_EQ(address.Target, c.Target) << c.Location;
  }
}

TEST(HttpAddress, OnlyPlainHttpWithAValidHostIsFollowed) {
  const THttpAddress base = MakeHttpAddress("a.example", "/updater");
  for (const char* location :
       {"https://a.example/", "ftp://a.example/", "nosuch://x/", "mailto:x@a.example",
        "http:/no-authority", "http://", "http://:80/", "http://a b/", "http://a.example:0/",
        "http://a.example:65536/", "http://a.example:8o/", "http://[::1/", "http://[zz]/",
        "http://a.example]:80/"}) {
    EXPECT_THROW(ResolveHttpAddress(base, location), TPelmiroError) << location;
  }
}

}  // namespace
}  // namespace pelmiro
