/*
 * Runs a bus of its own under dbus-run-session, with a configuration written into the given
 * folder, and starts the stubs' serve command on it, whose printed lines are read as records. The
 * constructor needs two records in order: "bus" with the address, then "ready"; anything else, or
 * nothing within the patience, throws. Later records come through ReadRecord, which takes one line
 * from the child and splits it with Fields.
 */
#include "StubBus.h"

#include <fstream>
#include <stdexcept>

#include "ProgramFolder.h"

namespace pelmiro::test {

namespace {

constexpr int kPatienceMs = 30000;  // only reached when something is wrong

}  // namespace

std::string TStubBus::Missing() {
  if (FindOnPath("dbus-run-session").empty()) return "dbus-run-session is not installed";
  return {};
}

TStubBus::TStubBus(const std::string& stubs, const std::vector<std::string>& names,
                   const std::string& folder) {
  // A bus of this test alone: no service of the machine is started on demand (a notification
  // server installed here would otherwise answer in place of the stand-in, or of none).
  const std::string config = folder + "/bus.conf";
  {
    std::ofstream out(config, std::ios::binary | std::ios::trunc);
    out << R"(<busconfig>
  <type>session</type>
  <listen>unix:tmpdir=/tmp</listen>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";
    if (!out) throw std::runtime_error("cannot write " + config);
  }
  std::vector<std::string> argv = {FindOnPath("dbus-run-session"), "--config-file=" + config, "--",
                                   stubs, "serve"};
  argv.insert(argv.end(), names.begin(), names.end());
  serve_ = std::make_unique<TChildProcess>(argv);
  // The first record must be exactly two fields, "bus" and the address kept for Address().
  const auto first = ReadRecord(kPatienceMs);
  if (!first || first->size() != 2 || (*first)[0] != "bus")
    throw std::runtime_error("the session bus did not start");
  address_ = (*first)[1];
  const auto ready = ReadRecord(kPatienceMs);
  if (!ready || *ready != std::vector<std::string>{"ready"})
    throw std::runtime_error("the stand-ins on the session bus did not start");
}

std::optional<std::vector<std::string>> TStubBus::ReadRecord(int timeoutMs) {
  const std::optional<std::string> line = serve_->ReadLine(timeoutMs);
  if (!line) return std::nullopt;
  return Fields(*line);
}

// Tabs separate fields; a backslash takes the next character, turning t, n and r into tab, newline
// and return and keeping any other, so a, tab, b, backslash, t gives "a" and "b" plus a tab. A
// lone backslash at the end stays as itself; an empty line gives one empty field.
std::vector<std::string> TStubBus::Fields(const std::string& line) {
  std::vector<std::string> fields;
  std::string field;
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '\t') {
      fields.push_back(field);
      field.clear();
    } else if (line[i] == '\\' && i + 1 < line.size()) {
      const char c = line[++i];
      field += c == 't' ? '\t' : c == 'n' ? '\n' : c == 'r' ? '\r' : c;
    } else {
      field += line[i];
    }
  }
  fields.push_back(field);
  return fields;
}

}  // namespace pelmiro::test
