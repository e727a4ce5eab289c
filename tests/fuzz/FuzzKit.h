#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// What every fuzz target shares: property checks that stop the run, a scratch folder for the
// targets that go through files, and small reference readers.
namespace pelmiro::fuzz {

// Prints what failed and aborts; libFuzzer keeps the input as a crash artifact.
[[noreturn]] void Fail(const char* check, const std::string& detail, const char* file, int line);

// The folder of this process on tmpfs (else in the temporary folder), with a trailing '/'.
// Made at the first call; removed when the process exits normally or a property fails.
const std::string& ScratchDir();

std::string ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, std::string_view bytes);
bool FileExists(const std::string& path);
void RemoveFile(const std::string& path);

// Bytes as text for a failure message: printable ASCII as it is, everything else as \xNN.
std::string Printable(std::string_view bytes);

// Field `index` (0 name, 1 password, 2 key) of a 51-byte record, read the plain way: the length
// byte, then at most 16 characters, never past the bytes there are. Empty when the length byte
// itself is missing.
std::string ReferenceField(std::string_view record, std::size_t index);

}  // namespace pelmiro::fuzz

// A property of the target; `detail` is built only when it fails.
#define FUZZ_CHECK(condition, detail)                                  \
  do {                                                                 \
    if (!(condition)) {                                                \
      ::pelmiro::fuzz::Fail(#condition, (detail), __FILE__, __LINE__); \
    }                                                                  \
  } while (false)
