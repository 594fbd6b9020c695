#include "runtime/result.h"

#include <gtest/gtest.h>

namespace cid {
namespace {

// A failure passes on from Status to Result whole; reaching for what is not there is the caller's
// fault, which a debug build stops at.
TEST(Result, TakesAFailedStatusAndStopsADebugBuildThatReachesForWhatIsNotThere) {
  const Result<int> failed = Status(RuntimeError{error::file_not_found});
  EXPECT_FALSE(failed.ok());
  EXPECT_EQ(failed.status().error_number(), error::file_not_found);
  EXPECT_DEBUG_DEATH(static_cast<void>(*failed), "ok\\(\\)");
  EXPECT_DEBUG_DEATH(static_cast<void>(Status().failure()), "ok\\(\\)");
}

}  // namespace
}  // namespace cid
