// The service's response, from outside, through the client's response reader: status line,
// headers and body, in pieces as a connection cuts them. The same bytes must give the same
// response (or a failure) whether they come in the pieces the input asks for, in one piece or
// byte by byte; the reader keeps its limits on every path; and a complete response agrees with a
// plain reading of its head: its status, its Location (the head's own: a trailer never adds one),
// a body of exactly the length it states, or everything up to the end of the connection.
//
// The input: one byte of plan, then the piece sizes, then (when the plan asks for it) where and
// how far to stretch the stream, then the stream itself.
//   plan & 7      how many piece sizes follow, used in turn (none: all in one piece); a size of
//                 0 means all the room the reader has
//   plan & 0x80   four bytes follow: a position in the stream (16 bits, little-endian) and a
//                 count (16 bits); the byte at that position is repeated 32 times the count
//                 more, so that bodies, heads and lines can reach every limit

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "FuzzKit.h"
#include "common/Errors.h"
#include "update/HttpResponseReader.h"

namespace pelmiro::fuzz {
namespace {

constexpr std::size_t kAllTheRoom = SIZE_MAX;
// Longer streams are fed in small pieces of varying size instead of byte by byte.
constexpr std::size_t kByteByByteLimit = 64 * 1024;

struct TInput {
  std::vector<std::size_t> Sizes;
  std::string Stream;
};

TInput Decode(std::string_view data) {
  TInput input;
  if (data.empty()) return input;
  const auto plan = static_cast<unsigned char>(data[0]);
  data.remove_prefix(1);
  for (std::size_t i = 0; i < (plan & 7u) && !data.empty(); ++i) {
    const auto size = static_cast<unsigned char>(data[0]);
    input.Sizes.push_back(size == 0 ? kAllTheRoom : size);
    data.remove_prefix(1);
  }
  std::size_t position = 0;
  std::size_t extra = 0;
  if ((plan & 0x80u) && data.size() >= 4) {
    const auto byte = [&data](std::size_t i) { return static_cast<unsigned char>(data[i]); };
    position = byte(0) | byte(1) << 8;
    extra = (byte(2) | byte(3) << 8) * std::size_t{32};
    data.remove_prefix(4);
  }
  if (extra > 0 && !data.empty()) {
    position %= data.size();
    input.Stream.reserve(data.size() + extra);
    input.Stream.append(data.substr(0, position + 1));
    input.Stream.append(extra, data[position]);
    input.Stream.append(data.substr(position + 1));
  } else {
    input.Stream.assign(data);
  }
  return input;
}

struct TOutcome {
  bool Failed = false;
  std::string Error;
  THttpResponse Response;
};

std::string Describe(const TOutcome& outcome) {
  if (outcome.Failed) return "failure \"" + outcome.Error + "\"";
  const THttpResponse& r = outcome.Response;
  std::string text = std::to_string(r.Status);
  if (r.HasLocation) text += " location \"" + Printable(r.Location) + "\"";
  text += " body of " + std::to_string(r.Body.size()) + " bytes";
  if (r.Body.size() <= 64) text += " \"" + Printable(r.Body) + "\"";
  return text;
}

void CheckPending(const THttpResponseReader& reader) {
  FUZZ_CHECK(reader.PendingBytes() <= THttpResponseReader::kMaxPendingBytes,
             std::to_string(reader.PendingBytes()) + " bytes pending");
}

// After the stream: the end of the connection, unless the response is already complete; then
// whatever follows it must change nothing.
TOutcome Finish(THttpResponseReader& reader, std::string_view rest) {
  TOutcome outcome;
  if (!reader.Done()) {
    reader.End();
    FUZZ_CHECK(reader.Done(), "the end of the connection left the reader wanting more");
  } else {
    FUZZ_CHECK(reader.Feed(rest), "more bytes undid a complete response");
    reader.End();
    FUZZ_CHECK(reader.Done(), "the end of the connection undid a complete response");
    CheckPending(reader);
  }
  outcome.Response = reader.TakeResponse();
  FUZZ_CHECK(outcome.Response.Body.size() <= THttpResponseReader::kMaxBodyBytes,
             "a body of " + std::to_string(outcome.Response.Body.size()) + " bytes");
  return outcome;
}

// Straight into the reader's room, as the client's socket reads do, in pieces of `sizes` in turn.
TOutcome ReadInPieces(std::string_view stream, const std::vector<std::size_t>& sizes) {
  THttpResponseReader reader;
  try {
    std::size_t at = 0;
    for (std::size_t turn = 0; at < stream.size() && !reader.Done(); ++turn) {
      const THttpResponseReader::TSpace space = reader.Space();
      FUZZ_CHECK(space.Size > 0 &&
                     reader.PendingBytes() + space.Size <= THttpResponseReader::kMaxPendingBytes,
                 "room for " + std::to_string(space.Size) + " bytes beside " +
                     std::to_string(reader.PendingBytes()) + " pending");
      const std::size_t count =
          std::min({sizes[turn % sizes.size()], space.Size, stream.size() - at});
      std::memcpy(space.Data, stream.data() + at, count);
      at += count;
      const bool done = reader.Commit(count);
      FUZZ_CHECK(done == reader.Done(), "Commit and Done disagree");
      CheckPending(reader);
    }
    return Finish(reader, stream.substr(at));
  } catch (const TPelmiroError& e) {
    return {true, e.what(), {}};
  }
}

// All at once through Feed.
TOutcome ReadWhole(std::string_view stream) {
  THttpResponseReader reader;
  try {
    const bool done = reader.Feed(stream);
    FUZZ_CHECK(done == reader.Done(), "Feed and Done disagree");
    CheckPending(reader);
    return Finish(reader, stream);
  } catch (const TPelmiroError& e) {
    return {true, e.what(), {}};
  }
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool SameNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// The final response's head, read the plain way: interim 1xx heads skipped, each head ending at
// the first empty line; a line ends with LF, a CR before it dropped.
struct TReferenceHead {
  unsigned Status = 0;
  std::size_t BodyStart = 0;
  bool Plain = true;  // nothing here this reading does not follow (folded lines, encodings)
  bool Folded = false;
  std::optional<std::uint64_t> Length;
  std::optional<std::string_view> Location;  // the first one
};

// The lines of the head that starts at `at`, and where the head ends; nothing when it does not.
std::optional<std::pair<std::vector<std::string_view>, std::size_t>> HeadLines(
    std::string_view stream, std::size_t at) {
  std::vector<std::string_view> lines;
  while (at < stream.size()) {
    const std::size_t lf = stream.find('\n', at);
    if (lf == std::string_view::npos) return std::nullopt;
    std::string_view line = stream.substr(at, lf - at);
    at = lf + 1;
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (line.empty() && !lines.empty()) return std::make_pair(lines, at);
    lines.push_back(line);
  }
  return std::nullopt;
}

std::optional<TReferenceHead> ReadReferenceHead(std::string_view stream) {
  std::size_t at = 0;
  for (;;) {
    const auto head = HeadLines(stream, at);
    if (!head) return std::nullopt;
    const auto& [lines, end] = *head;
    at = end;
    const std::string_view status = lines.front();
    if (status.size() < 12 ||
        !(status.starts_with("HTTP/1.0 ") || status.starts_with("HTTP/1.1 ")) ||
        !IsDigit(status[9]) || !IsDigit(status[10]) || !IsDigit(status[11]) ||
        (status.size() > 12 && status[12] != ' ')) {
      return std::nullopt;
    }
    TReferenceHead ref;
    ref.Status =
        static_cast<unsigned>((status[9] - '0') * 100 + (status[10] - '0') * 10 + status[11] - '0');
    ref.BodyStart = at;
    if (ref.Status / 100 == 1) continue;

    for (std::size_t i = 1; i < lines.size(); ++i) {
      const std::string_view field = lines[i];
      if (field.starts_with(' ') || field.starts_with('\t')) {
        ref.Plain = false;
        ref.Folded = true;
      }
      const std::size_t colon = field.find(':');
      if (colon == std::string_view::npos) continue;
      const std::string_view name = field.substr(0, colon);
      const std::string_view value = Trim(field.substr(colon + 1));
      if (SameNoCase(name, "location") && !ref.Location) ref.Location = value;
      if (SameNoCase(name, "transfer-encoding")) ref.Plain = false;
      if (!SameNoCase(name, "content-length")) continue;
      if (value.empty() || value.size() > 18 || !std::all_of(value.begin(), value.end(), IsDigit)) {
        ref.Plain = false;
        continue;
      }
      const std::uint64_t length = std::stoull(std::string(value));
      if (ref.Length && *ref.Length != length) ref.Plain = false;
      ref.Length = length;
    }
    return ref;
  }
}

void CheckAgainstReference(std::string_view stream, const THttpResponse& response) {
  const std::optional<TReferenceHead> ref = ReadReferenceHead(stream);
  FUZZ_CHECK(ref.has_value(), "a complete response without a head the plain way");
  FUZZ_CHECK(response.Status == ref->Status, "status " + std::to_string(response.Status) +
                                                 ", the head says " + std::to_string(ref->Status));
  // A folded line may continue a Location; a trailer (after a chunked body) never gives one.
  if (!ref->Folded) {
    FUZZ_CHECK(response.HasLocation == ref->Location.has_value() &&
                   (!ref->Location || response.Location == *ref->Location),
               std::string("location ") +
                   (response.HasLocation ? "\"" + Printable(response.Location) + "\"" : "none") +
                   ", the head says " +
                   (ref->Location ? "\"" + Printable(*ref->Location) + "\"" : "none"));
  }
  if (!ref->Plain) return;
  const std::string_view after = stream.substr(ref->BodyStart);
  std::string_view expected;
  if (ref->Status == 204 || ref->Status == 304) {
    expected = {};
  } else if (ref->Length) {
    FUZZ_CHECK(*ref->Length <= after.size(), "complete with a body of " +
                                                 std::to_string(after.size()) + " bytes of " +
                                                 std::to_string(*ref->Length));
    expected = after.substr(0, *ref->Length);
  } else {
    expected = after;
  }
  FUZZ_CHECK(
      response.Body == expected,
      "the body differs from the " + std::to_string(expected.size()) + " bytes the head gives");
}

// Failures count as the same whatever their text: a head both damaged and cut short is found
// damaged when it comes whole, cut short when its damage is still to come.
bool SameOutcome(const TOutcome& a, const TOutcome& b) {
  if (a.Failed || b.Failed) return a.Failed == b.Failed;
  return a.Response.Status == b.Response.Status &&
         a.Response.HasLocation == b.Response.HasLocation &&
         a.Response.Location == b.Response.Location && a.Response.Body == b.Response.Body;
}

}  // namespace
}  // namespace pelmiro::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace pelmiro;
  using namespace pelmiro::fuzz;

  const TInput input = Decode(std::string_view(reinterpret_cast<const char*>(data), size));
  const std::string_view stream = input.Stream;

  const TOutcome whole = ReadWhole(stream);
  if (!whole.Failed) CheckAgainstReference(stream, whole.Response);

  std::vector<std::size_t> bytes{1};
  if (stream.size() > kByteByByteLimit) {
    bytes.clear();
    for (std::size_t i = 1; i <= 31; ++i) bytes.push_back(i);
  }
  const TOutcome byByte = ReadInPieces(stream, bytes);
  FUZZ_CHECK(SameOutcome(whole, byByte),
             "whole: " + Describe(whole) + "; byte by byte: " + Describe(byByte));

  if (!input.Sizes.empty()) {
    const TOutcome pieces = ReadInPieces(stream, input.Sizes);
    FUZZ_CHECK(SameOutcome(whole, pieces),
               "whole: " + Describe(whole) + "; in pieces: " + Describe(pieces));
  }
  return 0;
}
