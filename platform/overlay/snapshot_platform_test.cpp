#include "platform/overlay/snapshot_platform.h"

#include <gtest/gtest.h>

#include <string>

#include "testing/memory_platform.h"
#include "testing/platform_calls.h"

namespace cid {
namespace {

using testing::content_of;

class SnapshotPlatformTest : public ::testing::Test {
 protected:
  testing::MemoryPlatform below;
  SnapshotPlatform snapshot{below};
};

// What a file held, or what opening it met, when it was taken is what every later read meets,
// whatever stands below by then; other names are read below.
TEST_F(SnapshotPlatformTest, AnswersWithWhatTheFilesHeldWhenTheyWereTaken) {
  below.write("DIZUR1.BAT", "batch");
  below.make_folder("DIZUR1.BAK");
  ASSERT_EQ(snapshot.take("DIZUR1.BAT"), SnapshotPlatform::Taken::held);
  ASSERT_EQ(snapshot.take("DIZUR1.BAK"), SnapshotPlatform::Taken::held);
  below.write("DIZUR1.BAT", "another batch");
  below.remove("DIZUR1.BAK");
  below.write("DIZUR1.BAK", "backup");
  below.write("OTHER.TXT", "other");

  EXPECT_EQ(content_of(snapshot, "dizur1.bat"), "batch");
  EXPECT_EQ(content_of(snapshot, "DIZUR1.BAT"), "batch") << "a second read";
  EXPECT_EQ(content_of(snapshot, "DIZUR1.BAK"), "code 5") << "the folder it was";
  EXPECT_EQ(content_of(snapshot, "OTHER.TXT"), "other");
  FileHandle handle = 0;
  ASSERT_EQ(snapshot.open_file("DIZUR1.BAT", AccessMode::read_only, handle), os_code::success);
  std::size_t written = 0;
  EXPECT_EQ(snapshot.write_file(handle, "x", written), os_code::access_denied);
  EXPECT_EQ(snapshot.close_file(handle), os_code::success);
  EXPECT_EQ(below.open_handles(), 0U);
}

TEST_F(SnapshotPlatformTest, HoldsAFileOfTheLongestLengthAndNoLonger) {
  below.write("LONGEST.BAT", std::string(SnapshotPlatform::longest_file, 'x'));
  below.write("LONGER.BAT", std::string(SnapshotPlatform::longest_file + 1, 'x'));
  EXPECT_EQ(snapshot.take("LONGER.BAT"), SnapshotPlatform::Taken::too_large);
  ASSERT_EQ(snapshot.take("LONGEST.BAT"), SnapshotPlatform::Taken::held);
  EXPECT_EQ(content_of(snapshot, "LONGEST.BAT").size(), SnapshotPlatform::longest_file);
  EXPECT_EQ(below.open_handles(), 0U);
}

}  // namespace
}  // namespace cid
