// The list of local addresses that is read again only when the routing socket tells of a
// change: the parser of the socket's notices, and the cache fed by a scripted socket.
#include <gtest/gtest.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/ChangeSignal.h"
#include "common/Errors.h"
#include "platform/LocalAddresses.h"
#include "platform/linux/NetlinkChanges.h"

namespace pelmiro {
namespace {

using Bytes = std::vector<std::uint8_t>;

// --- Notices as the kernel lays them out ---------------------------------------------------

template <typename T>
void Append(Bytes& out, const T& value) {
  // Copied into room made first: g++ 12 with -O1 (the sanitized builds) warns wrongly of an
  // overflow on a range insert of the same bytes.
  const std::size_t at = out.size();
  out.resize(at + sizeof value);
  std::memcpy(out.data() + at, &value, sizeof value);
}

// One routing message: header, payload, padding to the next message.
Bytes Message(std::uint16_t type, const Bytes& payload) {
  nlmsghdr header{};
  header.nlmsg_len = static_cast<std::uint32_t>(NLMSG_HDRLEN + payload.size());
  header.nlmsg_type = type;
  Bytes out;
  Append(out, header);
  out.insert(out.end(), payload.begin(), payload.end());
  out.resize(NLMSG_ALIGN(out.size()), 0);
  return out;
}

Bytes AddressNotice(std::uint16_t type, std::uint8_t family) {
  ifaddrmsg address{};
  address.ifa_family = family;
  address.ifa_prefixlen = family == AF_INET ? 24 : 64;
  address.ifa_index = 2;
  Bytes payload;
  Append(payload, address);
  // An IFA_ADDRESS attribute, as every real notice carries.
  rtattr attribute{};
  attribute.rta_type = IFA_ADDRESS;
  const std::size_t length = family == AF_INET ? 4 : 16;
  attribute.rta_len = static_cast<unsigned short>(RTA_LENGTH(length));
  Append(payload, attribute);
  payload.resize(payload.size() + RTA_ALIGN(length), 7);
  return Message(type, payload);
}

Bytes LinkNotice(std::uint16_t type) {
  ifinfomsg link{};
  link.ifi_index = 2;
  link.ifi_flags = IFF_UP;
  Bytes payload;
  Append(payload, link);
  return Message(type, payload);
}

Bytes RouteNotice() {
  rtmsg route{};
  route.rtm_family = AF_INET;
  Bytes payload;
  Append(payload, route);
  return Message(RTM_NEWROUTE, payload);
}

Bytes Join(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

// --- The parser ---------------------------------------------------------------------------

TEST(NetlinkNotices, TellWhetherTheAddressListMayHaveChanged) {
  Bytes tooLong = AddressNotice(RTM_NEWADDR, AF_INET6);
  const std::uint32_t claimed = static_cast<std::uint32_t>(tooLong.size() + 4);
  std::memcpy(tooLong.data(), &claimed, sizeof claimed);
  Bytes tooShortForItsHeader = LinkNotice(RTM_NEWLINK);
  const std::uint32_t small = NLMSG_HDRLEN - 1;
  std::memcpy(tooShortForItsHeader.data(), &small, sizeof small);

  const struct {
    const char* Name;
    Bytes Datagram;
    bool Changed;
  } cases[] = {
      {"IPv4 address added", AddressNotice(RTM_NEWADDR, AF_INET), true},
      {"IPv4 address removed", AddressNotice(RTM_DELADDR, AF_INET), true},
      {"IPv6 address added", AddressNotice(RTM_NEWADDR, AF_INET6), false},
      {"IPv6 address removed", AddressNotice(RTM_DELADDR, AF_INET6), false},
      {"link added or changed", LinkNotice(RTM_NEWLINK), true},
      {"link removed", LinkNotice(RTM_DELLINK), true},
      {"route", RouteNotice(), false},
      {"no-op", Message(NLMSG_NOOP, {}), false},
      {"end of a dump", Message(NLMSG_DONE, Bytes(4, 0)), false},
      {"error", Message(NLMSG_ERROR, Bytes(sizeof(nlmsgerr), 0)), true},
      {"overrun", Message(NLMSG_OVERRUN, {}), true},
      {"IPv6 then IPv4",
       Join({AddressNotice(RTM_NEWADDR, AF_INET6), AddressNotice(RTM_NEWADDR, AF_INET)}), true},
      {"route then link", Join({RouteNotice(), LinkNotice(RTM_NEWLINK)}), true},
      {"IPv6 and routes only", Join({AddressNotice(RTM_DELADDR, AF_INET6), RouteNotice()}), false},
      // Damaged datagrams count as a change.
      {"empty", {}, true},
      {"shorter than a header", Bytes(NLMSG_HDRLEN - 1, 0), true},
      {"length beyond the datagram", tooLong, true},
      {"length shorter than a header", tooShortForItsHeader, true},
      {"address notice without its body", Message(RTM_NEWADDR, Bytes(2, AF_INET6)), true},
      {"irrelevant notice, then a stray byte", Join({RouteNotice(), Bytes(1, 0)}), true},
      {"cut in the middle of the second notice",
       [] {
         Bytes both = Join({RouteNotice(), AddressNotice(RTM_NEWADDR, AF_INET6)});
         both.resize(both.size() - 8);
         return both;
       }(),
       true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(NetlinkSignalsAddressChange(c.Datagram), c.Changed) << c.Name;
  }
}

TEST(NetlinkNotices, ArbitraryBytesNeverReadOutsideTheBuffer) {
  // Every prefix of a datagram of irrelevant notices, and every byte of it bent: no crash, and
  // a datagram cut anywhere but between two notices counts as a change. Each case gets a buffer
  // of exactly its size, so that a read beyond it shows under a memory checker.
  const Bytes route = RouteNotice();
  const Bytes ipv6 = AddressNotice(RTM_NEWADDR, AF_INET6);
  const Bytes datagram = Join({route, ipv6, Message(NLMSG_DONE, {})});
  for (std::size_t size = 0; size < datagram.size(); ++size) {
    const Bytes cut(datagram.begin(), datagram.begin() + static_cast<std::ptrdiff_t>(size));
    const bool betweenNotices = size == route.size() || size == route.size() + ipv6.size();
    EXPECT_EQ(NetlinkSignalsAddressChange(cut), !betweenNotices) << size;
  }
  EXPECT_FALSE(NetlinkSignalsAddressChange(datagram));
  for (std::size_t at = 0; at < datagram.size(); ++at) {
    for (const int value : {0x00, 0x01, 0x7f, 0xff}) {
      Bytes bent = datagram;
      bent[at] = static_cast<std::uint8_t>(value);
      NetlinkSignalsAddressChange(bent);
    }
  }
}

TEST(NetlinkNotices, TheKernelsOwnAddressDumpReadsAsAChange) {
  // The bytes of real notices: ask the kernel for its IPv4 addresses (the loopback has one in
  // every network namespace) and hand the answer to the parser.
  const int fd = socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
  if (fd < 0) GTEST_SKIP() << "no routing socket here";
  struct {
    nlmsghdr Header;
    ifaddrmsg Body;
  } request{};
  request.Header.nlmsg_len = sizeof request;
  request.Header.nlmsg_type = RTM_GETADDR;
  request.Header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
  request.Body.ifa_family = AF_INET;
  ASSERT_EQ(send(fd, &request, sizeof request, 0), static_cast<ssize_t>(sizeof request));
  std::vector<std::uint8_t> buffer(65536);
  const ssize_t n = recv(fd, buffer.data(), buffer.size(), 0);
  close(fd);
  ASSERT_GT(n, 0);
  buffer.resize(static_cast<std::size_t>(n));
  nlmsghdr first;
  std::memcpy(&first, buffer.data(), sizeof first);
  ASSERT_EQ(first.nlmsg_type, RTM_NEWADDR);
  EXPECT_TRUE(NetlinkSignalsAddressChange(buffer));
}

// --- The cache, fed by a scripted socket ------------------------------------------------------

// What the fake socket hands out, read by read; Empty once the script has run out.
struct TSocketScript {
  std::mutex Mutex;
  std::condition_variable Pushed;
  std::deque<std::pair<TNetlinkRead::TKind, Bytes>> Reads;
  int ReadCalls = 0;
  int Waits = 0;        // how many times a wait for a notice began
  bool Held = false;    // waits go on even with reads waiting
  bool HungUp = false;  // waits end at once, unable to wait

  void Notice(Bytes datagram) { Push(TNetlinkRead::TKind::Datagram, std::move(datagram)); }
  void Push(TNetlinkRead::TKind kind, Bytes datagram = {}) {
    {
      std::lock_guard lock(Mutex);
      Reads.emplace_back(kind, std::move(datagram));
    }
    Pushed.notify_all();
  }
  void Set(bool& flag, bool value) {
    {
      std::lock_guard lock(Mutex);
      flag = value;
    }
    Pushed.notify_all();
  }
  // Waits (in real time) until every read is taken and a wait has begun after `waits` of them.
  bool WaitUntilWaitingAgain(int waits) {
    std::unique_lock lock(Mutex);
    return Pushed.wait_for(lock, std::chrono::seconds(10),
                           [&] { return Reads.empty() && Waits > waits; });
  }
};

class TFakeNetlinkSocket : public TNetlinkSocket {
 public:
  explicit TFakeNetlinkSocket(std::shared_ptr<TSocketScript> script) : script_(std::move(script)) {}

  TNetlinkRead Read(std::span<std::uint8_t> buffer) override {
    std::lock_guard lock(script_->Mutex);
    ++script_->ReadCalls;
    if (script_->Reads.empty()) return {TNetlinkRead::TKind::Empty, 0};
    auto [kind, datagram] = std::move(script_->Reads.front());
    script_->Reads.pop_front();
    if (kind != TNetlinkRead::TKind::Datagram) return {kind, 0};
    // Like recv with MSG_TRUNC: as much as fits, and the full length.
    std::copy_n(datagram.begin(), std::min(datagram.size(), buffer.size()), buffer.begin());
    return {TNetlinkRead::TKind::Datagram, datagram.size()};
  }

  bool WaitReadable() override {
    std::unique_lock lock(script_->Mutex);
    ++script_->Waits;
    script_->Pushed.notify_all();
    script_->Pushed.wait(
        lock, [this] { return script_->HungUp || (!script_->Reads.empty() && !script_->Held); });
    return !script_->HungUp;
  }

 private:
  std::shared_ptr<TSocketScript> script_;
};

// The platform's list as the test sets it, counting how often it is read.
class TCountingAddresses : public TLocalAddresses {
 public:
  std::vector<std::string> List() override {
    ++Listings;
    if (DuringListing) DuringListing();
    if (Fail) throw TPelmiroError("Cannot list the local addresses");
    return Addresses;
  }

  std::vector<std::string> Addresses = {"192.168.1.2"};
  int Listings = 0;
  bool Fail = false;
  std::function<void()> DuringListing;
};

class AddressCacheTest : public testing::Test {
 protected:
  // Each List() of the cache, and whether it read the platform's list.
  bool Listed() {
    const int before = source.Listings;
    last = cache.List();
    return source.Listings != before;
  }

  std::shared_ptr<TSocketScript> script = std::make_shared<TSocketScript>();
  TCountingAddresses source;
  TCachedLocalAddresses cache{
      source, std::make_unique<TNetlinkChanges>(std::make_unique<TFakeNetlinkSocket>(script))};
  std::vector<std::string> last;
};

TEST_F(AddressCacheTest, ListsOnceThenOnlyAfterAChange) {
  EXPECT_TRUE(Listed());
  EXPECT_EQ(last, std::vector<std::string>{"192.168.1.2"});
  for (int cycle = 0; cycle < 5; ++cycle) EXPECT_FALSE(Listed()) << cycle;
  EXPECT_EQ(last, std::vector<std::string>{"192.168.1.2"});

  source.Addresses = {"192.168.1.2", "85.12.3.4"};
  script->Notice(AddressNotice(RTM_NEWADDR, AF_INET));
  EXPECT_TRUE(Listed());
  EXPECT_EQ(last, (std::vector<std::string>{"192.168.1.2", "85.12.3.4"}));
  EXPECT_FALSE(Listed());
  EXPECT_EQ(cache.Listings(), 2);
}

TEST_F(AddressCacheTest, WhatCountsAsAChange) {
  const struct {
    const char* Name;
    TNetlinkRead::TKind Kind;
    Bytes Datagram;
    bool Lists;
  } cases[] = {
      {"IPv4 address removed", TNetlinkRead::TKind::Datagram, AddressNotice(RTM_DELADDR, AF_INET),
       true},
      {"link went down", TNetlinkRead::TKind::Datagram, LinkNotice(RTM_NEWLINK), true},
      {"notices lost to a full queue", TNetlinkRead::TKind::Overflow, {}, true},
      {"damaged notice", TNetlinkRead::TKind::Datagram, Bytes(5, 0xff), true},
      {"notice cut by the buffer", TNetlinkRead::TKind::Datagram,
       Join({RouteNotice(), Message(RTM_NEWROUTE, Bytes(20000, 0))}), true},
      {"IPv6 address", TNetlinkRead::TKind::Datagram, AddressNotice(RTM_NEWADDR, AF_INET6), false},
      {"route", TNetlinkRead::TKind::Datagram, RouteNotice(), false},
  };
  ASSERT_TRUE(Listed());
  for (const auto& c : cases) {
    script->Push(c.Kind, c.Datagram);
    EXPECT_EQ(Listed(), c.Lists) << c.Name;
    EXPECT_FALSE(Listed()) << c.Name << ": once only";
  }
}

TEST_F(AddressCacheTest, AChangeDuringAListingIsSeenByTheNextCall) {
  ASSERT_TRUE(Listed());
  script->Notice(AddressNotice(RTM_NEWADDR, AF_INET));
  // The address changes again while the list is being read: this listing may have missed it.
  source.DuringListing = [this] {
    source.DuringListing = nullptr;
    script->Notice(AddressNotice(RTM_DELADDR, AF_INET));
  };
  EXPECT_TRUE(Listed());
  EXPECT_TRUE(Listed());
  EXPECT_FALSE(Listed());
}

TEST_F(AddressCacheTest, EveryWaitingNoticeIsReadInOneCall) {
  ASSERT_TRUE(Listed());
  for (int i = 0; i < 10; ++i) script->Notice(AddressNotice(RTM_NEWADDR, AF_INET));
  script->Notice(RouteNotice());
  EXPECT_TRUE(Listed());
  EXPECT_TRUE(script->Reads.empty());
  EXPECT_FALSE(Listed());
}

TEST_F(AddressCacheTest, AFloodOfNoticesCountsAsAChangeAndIsReadOnNextTime) {
  ASSERT_TRUE(Listed());
  // Only irrelevant notices, but more than one call reads: the rest is unknown, so it counts.
  for (int i = 0; i < TNetlinkChanges::kMaxReads + 3; ++i) script->Notice(RouteNotice());
  EXPECT_TRUE(Listed());
  EXPECT_EQ(script->Reads.size(), 3u);
  EXPECT_FALSE(Listed());
  EXPECT_TRUE(script->Reads.empty());
}

TEST_F(AddressCacheTest, AFailedListingIsRepeatedAtTheNextCall) {
  source.Fail = true;
  EXPECT_THROW(cache.List(), TPelmiroError);
  source.Fail = false;
  EXPECT_TRUE(Listed());  // no notice came, yet nothing good was listed
  EXPECT_FALSE(Listed());

  script->Notice(LinkNotice(RTM_NEWLINK));
  source.Fail = true;
  EXPECT_THROW(cache.List(), TPelmiroError);
  source.Fail = false;
  EXPECT_TRUE(Listed());
  EXPECT_FALSE(Listed());
}

TEST_F(AddressCacheTest, AFailedSocketMeansListingEveryTime) {
  ASSERT_TRUE(Listed());
  script->Push(TNetlinkRead::TKind::Failed);
  for (int cycle = 0; cycle < 3; ++cycle) EXPECT_TRUE(Listed()) << cycle;
  // The failed socket is read no more.
  const int reads = script->ReadCalls;
  EXPECT_TRUE(Listed());
  EXPECT_EQ(script->ReadCalls, reads);
}

TEST(AddressCacheWithoutNetlink, ListsEveryTime) {
  TCountingAddresses source;
  TCachedLocalAddresses cache(source, std::make_unique<TNetlinkChanges>(nullptr));
  for (int cycle = 1; cycle <= 3; ++cycle) {
    cache.List();
    EXPECT_EQ(source.Listings, cycle);
  }
}

// --- Watching: the cache raises a signal for each change it is told of ------------------------

// Waits (in real time) until `signal` is raised past `seen`.
bool Raised(TChangeSignal& signal, std::uint64_t seen) {
  return signal.WaitPast(seen, [](auto& lock, auto& raised, const auto& done) {
    return raised.wait_for(lock, std::chrono::seconds(10), done);
  });
}

// A watched cache and what it raises. The watch's thread is never joined, so that all of it
// lives until the process ends, as in the program.
struct TWatchedCache {
  std::shared_ptr<TSocketScript> Script = std::make_shared<TSocketScript>();
  TCountingAddresses Source;
  TCachedLocalAddresses Cache{
      Source, std::make_unique<TNetlinkChanges>(std::make_unique<TFakeNetlinkSocket>(Script))};
  TChangeSignal Signal;

  static TWatchedCache& Make() {
    // Kept in reach for the leak checker too, also once a failed watch's thread has ended.
    static auto* made = new std::vector<std::unique_ptr<TWatchedCache>>;
    auto* watched = made->emplace_back(std::make_unique<TWatchedCache>()).get();
    watched->Cache.List();
    watched->Cache.Watch(watched->Signal);
    return *watched;
  }
};

TEST(AddressCacheWatch, RaisesForEachNoticeThatCanAlterTheListAndForNoOther) {
  TWatchedCache& w = TWatchedCache::Make();
  EXPECT_TRUE(w.Cache.Watched());
  ASSERT_TRUE(w.Script->WaitUntilWaitingAgain(0));

  const struct {
    const char* Name;
    TNetlinkRead::TKind Kind;
    Bytes Datagram;
    bool Raises;
  } cases[] = {
      {"route", TNetlinkRead::TKind::Datagram, RouteNotice(), false},
      {"IPv6 address", TNetlinkRead::TKind::Datagram, AddressNotice(RTM_NEWADDR, AF_INET6), false},
      {"IPv4 address added", TNetlinkRead::TKind::Datagram, AddressNotice(RTM_NEWADDR, AF_INET),
       true},
      {"link went down", TNetlinkRead::TKind::Datagram, LinkNotice(RTM_NEWLINK), true},
      {"notices lost to a full queue", TNetlinkRead::TKind::Overflow, {}, true},
      {"damaged notice", TNetlinkRead::TKind::Datagram, Bytes(5, 0xff), true},
  };
  for (const auto& c : cases) {
    const std::uint64_t seen = w.Signal.Count();
    int waits = 0;
    {
      std::lock_guard lock(w.Script->Mutex);
      waits = w.Script->Waits;
    }
    w.Script->Push(c.Kind, c.Datagram);
    ASSERT_TRUE(w.Script->WaitUntilWaitingAgain(waits)) << c.Name;
    EXPECT_EQ(w.Signal.Count() != seen, c.Raises) << c.Name;
    // What was raised is listed again at the next call, and only then.
    w.Cache.List();
    w.Cache.List();
    EXPECT_EQ(w.Source.Listings, c.Raises ? 2 : 1) << c.Name;
    w.Source.Listings = 1;
  }
  EXPECT_TRUE(w.Cache.Watched());
}

TEST(AddressCacheWatch, AChangeThatAListingReadsFirstIsRaisedAllTheSame) {
  TWatchedCache& w = TWatchedCache::Make();
  w.Script->Set(w.Script->Held, true);  // the watch sleeps through it
  const std::uint64_t seen = w.Signal.Count();
  w.Script->Notice(AddressNotice(RTM_DELADDR, AF_INET));
  w.Cache.List();
  EXPECT_EQ(w.Source.Listings, 2);
  EXPECT_NE(w.Signal.Count(), seen);
  w.Script->Set(w.Script->Held, false);
}

TEST(AddressCacheWatch, AFailedSocketEndsTheWatchAndSaysSoOnce) {
  for (const bool hangUp : {false, true}) {
    TWatchedCache& w = TWatchedCache::Make();
    const std::uint64_t seen = w.Signal.Count();
    if (hangUp) {
      w.Script->Set(w.Script->HungUp, true);
    } else {
      w.Script->Push(TNetlinkRead::TKind::Failed);
    }
    ASSERT_TRUE(Raised(w.Signal, seen)) << hangUp;
    for (int i = 0; i < 1000 && w.Cache.Watched(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_FALSE(w.Cache.Watched()) << hangUp;
    // Every call lists from now on.
    const int listings = w.Source.Listings;
    w.Cache.List();
    w.Cache.List();
    EXPECT_EQ(w.Source.Listings, listings + 2) << hangUp;
  }
}

TEST(AddressCacheWithoutNetlink, CannotBeWatched) {
  TCountingAddresses source;
  TCachedLocalAddresses cache(source, std::make_unique<TNetlinkChanges>(nullptr));
  TChangeSignal signal;
  cache.Watch(signal);
  EXPECT_FALSE(cache.Watched());
  cache.List();
  EXPECT_EQ(signal.Count(), 0u);
}

TEST(SystemRouteSocket, ReadsWithoutWaiting) {
  // Whatever this machine's network does meanwhile, a read returns at once.
  std::unique_ptr<TNetlinkSocket> socket = OpenRouteSocket();
  if (!socket) GTEST_SKIP() << "no routing socket here";
  std::vector<std::uint8_t> buffer(8192);
  TNetlinkRead read;
  for (int i = 0; i < 1000 && (read = socket->Read(buffer)).Kind != TNetlinkRead::TKind::Empty;
       ++i) {
  }
  EXPECT_EQ(read.Kind, TNetlinkRead::TKind::Empty);
}

TEST(SystemRouteSocket, DropsWhatAnotherProcessSendsIt) {
  // A port of our own choosing, so that a second socket can address the first.
  const std::uint32_t port = 0x40000000u | static_cast<std::uint32_t>(getpid());
  std::unique_ptr<TNetlinkSocket> socket = OpenRouteSocket(port);
  if (!socket) GTEST_SKIP() << "no routing socket here";
  const int sender = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
  ASSERT_GE(sender, 0);
  sockaddr_nl to{};
  to.nl_family = AF_NETLINK;
  to.nl_pid = port;
  // A well-formed link notice: from the kernel it would count as a change.
  nlmsghdr notice{};
  notice.nlmsg_len = NLMSG_LENGTH(sizeof(ifinfomsg));
  notice.nlmsg_type = RTM_NEWLINK;
  Bytes datagram(NLMSG_SPACE(sizeof(ifinfomsg)));
  std::memcpy(datagram.data(), &notice, sizeof notice);
  ASSERT_EQ(sendto(sender, datagram.data(), datagram.size(), 0,
                   reinterpret_cast<const sockaddr*>(&to), sizeof to),
            static_cast<ssize_t>(datagram.size()));
  close(sender);

  std::vector<std::uint8_t> buffer(8192);
  TNetlinkRead read;
  for (int i = 0; i < 1000 && (read = socket->Read(buffer)).Kind != TNetlinkRead::TKind::Empty;
       ++i) {
    // Whatever the kernel itself tells meanwhile is no concern here; ours must never come out.
    ASSERT_FALSE(read.Kind == TNetlinkRead::TKind::Datagram && read.Length == datagram.size() &&
                 std::memcmp(buffer.data(), datagram.data(), datagram.size()) == 0);
  }
  EXPECT_EQ(read.Kind, TNetlinkRead::TKind::Empty);
}

}  // namespace
}  // namespace pelmiro
