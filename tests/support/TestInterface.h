#pragma once

#include <string>

namespace pelmiro::test {

// An interface whose IPv4 addresses a test adds and removes, through the routing socket as the
// system's own tools do. Needs the rights of the network namespace's owner: made for a test
// inside TPrivateNetwork.
class TTestInterface {
 public:
  // A new interface `name`, up: a dummy one, or where the kernel has no dummy driver, one of a
  // kind without a peer (ifb, bridge). Throws std::runtime_error when none can be made.
  explicit TTestInterface(const std::string& name);

  // The kind of interface made ("dummy", ...).
  const std::string& Kind() const { return kind_; }
  // Adds or removes `address` (dotted quad) with a prefix of `prefix` bits; throws
  // std::runtime_error with the kernel's reason when refused.
  void Add(const std::string& address, int prefix);
  void Remove(const std::string& address, int prefix);

 private:
  void ChangeAddress(int type, int flags, const std::string& address, int prefix);

  std::string name_;
  std::string kind_;
  int index_ = 0;
};

}  // namespace pelmiro::test
