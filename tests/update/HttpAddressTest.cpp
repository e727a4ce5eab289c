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
      // Location values that are not quite URI references, as servers send them and browsers
      // follow them; and addresses that a URI library easily misreads.
      {"?a[]=1&b[x]=|{}^`\\", "a.example", "/b/c/d;p?a[]=1&b[x]=|{}^`\\"},
      {"/x[1]/\"<y>", "a.example", "/x[1]/\"<y>"},
      {"1a:b", "a.example", "/b/c/1a:b"},
      {"a_b://c.example/d", "a.example", "/b/c/a_b://c.example/d"},
      {"//u@v@c.example/x", "c.example", "/x"},
      {"//1.2.3.4x/", "1.2.3.4x", "/"},
      {"//1.2.3.4../", "1.2.3.4..", "/"},
      {"HTTP://c.example", "c.example", "/"},
      {"/..", "a.example", "/"},
      {"/../../", "a.example", "/"},
      {"/..//g", "a.example", "//g"},
      {"/a/b/../../../x", "a.example", "/x"},
      {"../../../g?../x", "a.example", "/g?../x"},
      // Escapes stay as they came, and are never read as dots, slashes or spaces.
      {"/a/%2E%2E/b%2Fc?d%3De+f%20g", "a.example", "/a/%2E%2E/b%2Fc?d%3De+f%20g"},
      {"/%zz%/%41", "a.example", "/%zz%/%41"},
      {"#a#b", "a.example", "/b/c/d;p?q"},
      {"?", "a.example", "/b/c/d;p?"},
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
        "http://a.example]:80/", "x:#", "http:?", "http://a.example:80:90/", "//a.example:8x",
        "//1.2.3.4x]/"}) {
    EXPECT_THROW(ResolveHttpAddress(base, location), TPelmiroError) << location;
  }
}

}  // namespace
}  // namespace pelmiro
