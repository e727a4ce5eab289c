#pragma once

namespace pelmiro::test {

// How many threads this process has now, as the kernel lists them; -1 when it cannot be read.
int ProcessThreadCount();

}  // namespace pelmiro::test
