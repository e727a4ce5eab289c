/*
 * Checks how TUniqueFd owns one descriptor: it closes it when the owner is destroyed, a move
 * leaves the source empty, assignment closes what the target held, Release hands the descriptor
 * out without closing it, and Close reports the result.
 */
#include "platform/linux/UniqueFd.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <utility>

namespace pelmiro {
namespace {

// Only EBADF from F_GETFD means the number is not open; any other failure is counted as open.
bool IsOpen(int fd) { return fcntl(fd, F_GETFD) != -1 || errno != EBADF; }

int OpenNull() { return open("/dev/null", O_RDONLY | O_CLOEXEC); }

TEST(UniqueFd, ClosesWhatItHoldsWhenItGoes) {
  int fd = -1;
  {
    const TUniqueFd owner(OpenNull());
    fd = owner.Get();
    ASSERT_GE(fd, 0);
    EXPECT_TRUE(owner);
    EXPECT_TRUE(IsOpen(fd));
  }
  EXPECT_FALSE(IsOpen(fd));
}

TEST(UniqueFd, AMoveHandsTheDescriptorOnAndTheOldOwnerHoldsNothing) {
  TUniqueFd first(OpenNull());
  const int fd = first.Get();
  TUniqueFd second(std::move(first));
  EXPECT_EQ(second.Get(), fd);
  EXPECT_FALSE(first);  // NOLINT(bugprone-use-after-move): the moved-from state is the point
  TUniqueFd third;
  third = std::move(second);
  EXPECT_EQ(third.Get(), fd);
  EXPECT_TRUE(IsOpen(fd));
  third = TUniqueFd();
  EXPECT_FALSE(IsOpen(fd)) << "assigning over an owner closes what it held";
}

TEST(UniqueFd, ReleaseGivesUpWithoutClosingAndCloseReportsTheResult) {
  TUniqueFd owner(OpenNull());
  const int fd = owner.Release();
  EXPECT_FALSE(owner);
  EXPECT_TRUE(IsOpen(fd));
  // Reset takes the released descriptor back so that Close can be checked on one that is held.
  owner.Reset(fd);
  EXPECT_EQ(owner.Close(), 0);
  EXPECT_FALSE(owner);
  EXPECT_FALSE(IsOpen(fd));
  EXPECT_EQ(owner.Close(), 0) << "nothing held, nothing to close";
}

}  // namespace
}  // namespace pelmiro
