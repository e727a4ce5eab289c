#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ChildProcess.h"

namespace pelmiro::test {

// A session bus of a test alone (dbus-run-session with a configuration of its own, so that no
// service of the machine is started on demand), with dbus_stubs serving on it the stand-ins
// asked for (--watcher, --notifications, ...). Everything ends with the object.
class TStubBus {
 public:
  // What this machine lacks for such a bus ("dbus-run-session is not installed"); empty when
  // nothing.
  static std::string Missing();

  // Starts the bus and `stubs serve names...`, writing the bus's configuration into `folder`;
  // throws std::runtime_error when it does not come up.
  TStubBus(const std::string& stubs, const std::vector<std::string>& names,
           const std::string& folder);

  // The bus's address, for DBUS_SESSION_BUS_ADDRESS.
  const std::string& Address() const { return address_; }

  // The next line the stand-ins recorded, split into its fields (unescaped); nothing when none
  // came within `timeoutMs`.
  std::optional<std::vector<std::string>> ReadRecord(int timeoutMs);

  // One recorded line split into its fields, the escapes undone.
  static std::vector<std::string> Fields(const std::string& line);

 private:
  std::unique_ptr<TChildProcess> serve_;
  std::string address_;
};

}  // namespace pelmiro::test
