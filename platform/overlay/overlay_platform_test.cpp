#include "platform/overlay/overlay_platform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/forwarding_platform.h"
#include "platform/overlay/snapshot_platform.h"
#include "testing/fault_injecting_platform.h"
#include "testing/memory_platform.h"
#include "testing/platform_calls.h"

namespace cid {
namespace {

// Each change the view tells, as "kind name new_name bytes".
class ChangeList final : public OverlayJournal {
 public:
  void note(const OverlayChange& change) noexcept override {
    changes.push_back(std::to_string(static_cast<int>(change.kind)) + " " +
                      std::string(change.name) + " " + std::string(change.new_name) + " " +
                      std::string(change.bytes));
  }
  std::vector<std::string> changes;
};

class OverlayPlatformTest : public ::testing::Test {
 protected:
  cid::testing::MemoryPlatform below;
  ChangeList journal;
  OverlayPlatform view{below, &journal};

  // The content the view shows under `name`, or nothing when it opens none.
  std::optional<std::string> read(std::string_view name) {
    FileHandle handle = 0;
    if (view.open_file(name, AccessMode::read_only, handle) != os_code::success)
      return std::nullopt;
    std::string content;
    std::array<char, 3> chunk;  // small, so that reads go on from where the last ended
    for (std::size_t got = 0; view.read_file(handle, chunk, got) == os_code::success && got > 0;) {
      content.append(chunk.data(), got);
    }
    EXPECT_EQ(view.close_file(handle), os_code::success);
    return content;
  }

  void write(std::string_view name, std::string_view bytes) {
    FileHandle handle = 0;
    ASSERT_EQ(view.create_file(name, handle), os_code::success);
    std::size_t written = 0;
    ASSERT_EQ(view.set_position(handle, 0), os_code::success);
    ASSERT_EQ(view.write_file(handle, bytes, written), os_code::success);
    ASSERT_EQ(view.truncate_file(handle), os_code::success);
    ASSERT_EQ(view.close_file(handle), os_code::success);
  }

  std::set<std::string> search(std::string_view pattern, SearchScope scope) {
    std::set<std::string> names;
    FileSearch found;
    for (OsOutcome code = view.find_first(pattern, scope, found); code == os_code::success;
         code = view.find_next(found)) {
      names.insert(std::string(found.name()));
    }
    view.end_search(found);
    return names;
  }
};

TEST_F(OverlayPlatformTest, ShowsEveryChangeAndLeavesThePlatformBelowAsItWas) {
  below.write("DIZUR1.BAT", "NEW\r\n");
  below.write("DIZUR1.BAK", "OLD\r\n");
  below.make_folder("DIR");
  const std::string listing = below.listing();

  EXPECT_EQ(view.delete_file("DIZUR1.BAK"), os_code::success);
  EXPECT_EQ(view.exists("DIZUR1.BAK"), os_code::file_not_found);
  EXPECT_EQ(view.rename_file("DIZUR1.BAT", "DIZUR1.BAK"), os_code::success);
  EXPECT_EQ(read("DIZUR1.BAK"), "NEW\r\n");
  EXPECT_EQ(read("DIZUR1.BAT"), std::nullopt);
  write("DIZUR1.BAT", "LINE\r\n");
  EXPECT_EQ(read("dizur1.bat"), "LINE\r\n");
  // A file below that is written is copied first, and the copy is cut where the writing ended.
  write("DIZUR1.BAK", "X");
  EXPECT_EQ(read("DIZUR1.BAK"), "X");
  EXPECT_EQ(view.rename_file("DIR", "DIR2"), os_code::success);
  EXPECT_EQ(view.open_file("DIR2", AccessMode::read_only, *std::make_unique<FileHandle>()),
            os_code::access_denied);

  EXPECT_EQ(search("*.*", SearchScope::any_entry),
            (std::set<std::string>{"DIR2", "DIZUR1.BAK", "DIZUR1.BAT"}));
  EXPECT_EQ(search("DIZUR1.*", SearchScope::ordinary_files),
            (std::set<std::string>{"DIZUR1.BAK", "DIZUR1.BAT"}));
  EXPECT_EQ(below.listing(), listing);
  EXPECT_EQ(below.open_handles(), 0u);

  EXPECT_EQ(journal.changes,
            (std::vector<std::string>{"0 DIZUR1.BAK  ", "1 DIZUR1.BAT DIZUR1.BAK ",
                                      "2 DIZUR1.BAT  ", "3 DIZUR1.BAT  LINE\r\n", "3 DIZUR1.BAK  X",
                                      "4 DIZUR1.BAK  ", "1 DIR DIR2 "}));
}

TEST_F(OverlayPlatformTest, KeepsThePlatformsRulesForSpellings) {
  below.write("dizur1.bat", "A");
  below.write("DIZUR1.BAK", "B");
  below.write("Dizur1.Bak", "C");
  // Several spellings: refused, but each named exactly can be deleted.
  EXPECT_EQ(view.open_file("DIZUR1.BAK", AccessMode::read_only, *std::make_unique<FileHandle>()),
            os_code::access_denied);
  EXPECT_EQ(view.rename_file("DIZUR1.BAT", "DIZUR1.BAK"), os_code::access_denied);
  EXPECT_EQ(view.delete_file("dizur1.bak"), os_code::access_denied);
  EXPECT_EQ(view.delete_file("Dizur1.Bak"), os_code::success);
  EXPECT_EQ(view.exists("DIZUR1.BAK"), os_code::success);
  EXPECT_EQ(view.delete_file("DIZUR1.BAK"), os_code::success);
  EXPECT_EQ(view.exists("DIZUR1.BAK"), os_code::file_not_found);
  // A name that left comes back in the spelling it had.
  EXPECT_EQ(view.rename_file("DIZUR1.BAT", "DIZUR1.BAX"), os_code::success);
  EXPECT_EQ(view.rename_file("DIZUR1.BAX", "DIZUR1.BAT"), os_code::success);
  write("DIZUR1.BAT", "D");
  EXPECT_EQ(search("*.*", SearchScope::any_entry), (std::set<std::string>{"dizur1.bat"}));
  EXPECT_EQ(read("DIZUR1.BAT"), "D");
}

// A platform below that would refuse the changes of one kind, as a folder, a medium or a file
// refuses them, and has room for `room` bytes of a new file.
class Refusing final : public ForwardingPlatform {
 public:
  using ForwardingPlatform::ForwardingPlatform;
  std::optional<PlannedChange> refused;
  std::size_t room = 1 << 20;

 protected:
  OsOutcome do_check_change(PlannedChange change, std::string_view name) override {
    if (change == refused) return os_code::write_protected;
    return ForwardingPlatform::do_check_change(change, name);
  }
  OsOutcome do_room_for(std::string_view, std::size_t size, std::size_t& room_given) override {
    room_given = std::min(size, room);
    return os_code::success;
  }
};

TEST(OverlayPlatformBelowRefusing, RefusesWhatTheRealChangeWouldMeetAndKeepsNothingOfIt) {
  const struct {
    PlannedChange refused;
    OsOutcome (*change)(Platform&);
  } cases[] = {
      {PlannedChange::make_file, [](Platform& p) { return testing::create_code(p, "NEW.TXT"); }},
      {PlannedChange::write_file,
       [](Platform& p) { return testing::open_code(p, "DIZUR1.BAT", AccessMode::write_only); }},
      {PlannedChange::delete_file, [](Platform& p) { return p.delete_file("DIZUR1.BAK"); }},
      {PlannedChange::move_away,
       [](Platform& p) { return p.rename_file("DIZUR1.BAT", "NEW.TXT"); }},
      {PlannedChange::move_in, [](Platform& p) { return p.rename_file("DIZUR1.BAT", "NEW.TXT"); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.refused));
    cid::testing::MemoryPlatform medium;
    medium.write("DIZUR1.BAT", "batch");
    medium.write("DIZUR1.BAK", "backup");
    Refusing below(medium);
    below.refused = c.refused;
    ChangeList journal;
    OverlayPlatform view(below, &journal);
    EXPECT_EQ(c.change(view), os_code::write_protected);
    EXPECT_EQ(journal.changes, std::vector<std::string>{});
    EXPECT_EQ(testing::found(view, "*.*", SearchScope::any_entry), "DIZUR1.BAK\nDIZUR1.BAT\n");
  }

  // A new file takes what the medium has room for; the write ends short there.
  cid::testing::MemoryPlatform medium;
  Refusing below(medium);
  below.room = 3;
  OverlayPlatform view(below);
  EXPECT_EQ(testing::create_with(view, "NEW.TXT", "HELLO"), os_code::success);
  EXPECT_EQ(testing::content_of(view, "NEW.TXT"), "HEL");
}

// A platform below that finds a long name under a short one of its own, as a system that gives
// long names short ones does, by a rule wider than letter case.
class ShortNames final : public ForwardingPlatform {
 public:
  using ForwardingPlatform::ForwardingPlatform;

 protected:
  OsOutcome do_find_first(std::string_view pattern, SearchScope scope,
                          FileSearch& search) override {
    return ForwardingPlatform::do_find_first(pattern == "DIZUR~1.BAT" ? "dizur1long.bat" : pattern,
                                             scope, search);
  }
};

TEST(OverlayPlatformBelowResolving, TakesTheEntryThePlatformBelowFindsUnderAName) {
  cid::testing::MemoryPlatform medium;
  medium.write("dizur1long.bat", "batch");
  ShortNames below(medium);
  ChangeList journal;
  OverlayPlatform view(below, &journal);
  EXPECT_EQ(view.exists("DIZUR~1.BAT"), os_code::success);
  EXPECT_EQ(testing::content_of(view, "DIZUR~1.BAT"), "batch");
  EXPECT_EQ(view.delete_file("DIZUR~1.BAT"), os_code::success);
  EXPECT_EQ(view.exists("DIZUR~1.BAT"), os_code::file_not_found);
  EXPECT_EQ(journal.changes, std::vector<std::string>{"0 dizur1long.bat  "});
}

// An open below that gives a handle and meets a device error is a failure above, which the layer
// says, and the file it opened is let go: the dry run's view and the snapshot below it alike.
TEST(OverlayLayersBelowAFailingDrive, PassOnTheDeviceErrorOfAnOpenAndLetItsFileGo) {
  for (const bool snapshot_layer : {false, true}) {
    SCOPED_TRACE(snapshot_layer ? "the snapshot" : "the view");
    testing::MemoryPlatform medium;
    medium.write("OTHER.TXT", "other");
    testing::FaultInjectingPlatform drive(medium);
    SnapshotPlatform snapshot(drive);
    OverlayPlatform view(drive, nullptr);
    Platform& layer = snapshot_layer ? static_cast<Platform&>(snapshot) : view;
    // The drive fails during the open below, whatever calls the layer makes before it.
    const std::size_t before = drive.calls();
    FileHandle handle = 0;
    ASSERT_EQ(layer.open_file("OTHER.TXT", AccessMode::read_only, handle), os_code::success);
    ASSERT_EQ(layer.close_file(handle), os_code::success);
    std::size_t open_call = 0;
    for (std::size_t at = before; at < drive.log().size(); ++at) {
      if (drive.log()[at].call == PlatformCall::open_file) open_call = at + 1;
    }
    ASSERT_NE(open_call, 0U);
    drive.record_device_error_on(open_call + (drive.calls() - before), 2);
    const OsOutcome opened = layer.open_file("OTHER.TXT", AccessMode::read_only, handle);
    EXPECT_EQ(opened.device_error(), std::optional<DeviceCode>(2));
    if (opened.call_succeeded()) static_cast<void>(layer.close_file(handle));
    EXPECT_EQ(medium.open_handles(), 0U);
  }
}

}  // namespace
}  // namespace cid
