#include "platform/dos/node_lock.h"

#include "platform/dos/platform.h"
#include "runtime/byte_views.h"

namespace cid {

namespace {

using dos::Registers;
using dos::with_ah;

using enum dos::Function;

constexpr std::string_view claim_leaf = "\\CLAIM";
constexpr std::uint16_t folder_attribute = 0x10;
constexpr std::uint16_t hidden_system_and_folders = 0x16;
constexpr std::uint8_t device_attribute = 0x40;
constexpr std::uint16_t claim_length = TurnClaim::length;
constexpr auto file_exists = static_cast<OsCode>(80);

// Where no folder can be made: a medium that refuses writes or a drive that failed, a full medium
// or root folder, a folder that is not there, a share that is gone or has no such call.
bool no_folder_can_be_made(const OsOutcome& outcome) noexcept {
  if (outcome.device_error()) return true;
  switch (static_cast<std::uint16_t>(outcome.code())) {
    case 1:   // invalid function
    case 2:   // file not found
    case 3:   // path not found
    case 39:  // disk full
    case 50:  // not supported
    case 53:  // bad network path
    case 67:  // bad network name
    case 82:  // no directory entry can be made
      return true;
    default:
      return static_cast<std::uint16_t>(outcome.code()) >= 19 &&
             static_cast<std::uint16_t>(outcome.code()) <= 31;  // a device failed
  }
}

bool is_gone(const OsOutcome& outcome) noexcept {
  return outcome.absent() || outcome == os_code::path_not_found;
}

std::uint16_t handle_register(FileHandle handle) noexcept {
  return static_cast<std::uint16_t>(handle);
}

// `path` with `leaf` after it, ended by a NUL; false when it does not fit.
bool join(std::string_view path, std::string_view leaf,
          std::array<char, DosNodeLock::longest_path + 1>& out) noexcept {
  if (path.size() + leaf.size() > DosNodeLock::longest_path) return false;
  const std::size_t length = copy_bytes(path, out.data());
  out[length + copy_bytes(leaf, out.data() + length)] = '\0';
  return true;
}

}  // namespace

OsOutcome DosNodeLock::call_on(std::uint16_t ax, const char* path) noexcept {
  Registers registers{.ax = ax, .ds_dx = path};
  return platform_->call(registers);
}

bool DosNodeLock::name(DosPlatform& platform, std::string_view path) noexcept {
  if (path.empty() || !join(path, claim_leaf, claim_path_)) return false;
  platform_ = &platform;
  static_cast<void>(join(path, {}, path_));
  given_back_ = path_;
  given_back_claim_ = claim_path_;
  given_back_[path.size() - 1] = '~';
  given_back_claim_[path.size() - 1] = '~';
  return true;
}

// The turn is had by making the lock folder. DOS refuses a name that exists as access denied, as it
// refuses a folder that takes no more entries; a network drive may say "file exists".
NodeLock::Made DosNodeLock::make() noexcept {
  failure_ = os_code::success;
  const OsOutcome made = call_on(with_ah(make_folder), path_.data());
  if (made.call_succeeded()) return Made::made;
  if (made == os_code::access_denied || made == file_exists) {
    return call_on(with_ah(attributes, 0), path_.data()).ok() ? Made::taken : Made::impossible;
  }
  if (no_folder_can_be_made(made)) return Made::impossible;
  failure_ = made.code();
  return Made::failed;
}

// The entry `path` as the name search finds it, in the platform's area for looks; the search under
// way, if any, sets its own area again before its next step.
OsOutcome DosNodeLock::find(const char* path, std::uint16_t attributes, Found& found) noexcept {
  Registers area{.ax = with_ah(set_transfer_area), .ds_dx = platform_->look_area_.data()};
  static_cast<void>(platform_->call(area));
  Registers finding{.ax = with_ah(find_first_match), .cx = attributes, .ds_dx = path};
  const OsOutcome outcome = platform_->call(finding);
  if (!outcome.ok()) return outcome;
  const auto* const entry = reinterpret_cast<const unsigned char*>(platform_->look_area_.data());
  found.attribute = entry[0x15];
  found.stamp = static_cast<std::uint32_t>(entry[0x16] | entry[0x17] << 8 | entry[0x18] << 16) |
                static_cast<std::uint32_t>(entry[0x19]) << 24;
  found.size = static_cast<std::uint32_t>(entry[0x1A] | entry[0x1B] << 8 | entry[0x1C] << 16) |
               static_cast<std::uint32_t>(entry[0x1D]) << 24;
  return outcome;
}

// The lock folder's stamp and its claim file's (all zeros where there is none).
NodeLock::Seen DosNodeLock::look(LockLook& look) noexcept {
  Found folder;
  const OsOutcome found = find(path_.data(), hidden_system_and_folders, folder);
  if (!found.ok()) return is_gone(found) ? Seen::absent : Seen::failed;
  if ((folder.attribute & folder_attribute) == 0 || (folder.attribute & device_attribute) != 0) {
    return Seen::not_a_lock;
  }
  Found claim;
  const OsOutcome found_claim = find(claim_path_.data(), 0, claim);
  if (found_claim.ok()) {
    if ((claim.attribute & device_attribute) != 0) return Seen::failed;
    claim.attribute |= 1u << 7;  // there is one, even of no length and stamped 0
  } else if (found_claim.absent()) {
    claim = {};
  } else {
    return Seen::failed;
  }
  look = {{folder.stamp, claim.stamp, claim.size, claim.attribute, 0}};
  return Seen::present;
}

// A claim file is a file, empty or holding a claim; a file of another length that was put in the
// lock folder is never written over.
bool DosNodeLock::write_claim(const LockLook& expected, const TurnClaim& claim) noexcept {
  LockLook now;
  if (look(now) != Seen::present || now != expected) return false;
  FileHandle handle = 0;
  Registers opening{.ax = with_ah(open, 1), .ds_dx = claim_path_.data()};
  OsOutcome opened = platform_->opened(opening, handle);
  if (opened.absent()) {
    // Made only where no file stands: DOS 2 has no such create, and makes it as a create would.
    const bool create_only_new = platform_->machine_.dos_major_version() >= 3;
    Registers creating{
        .ax = with_ah(create_only_new ? create_new : create), .cx = 0, .ds_dx = claim_path_.data()};
    opened = platform_->opened(creating, handle);
  }
  if (!opened.call_succeeded()) return false;
  const std::uint16_t file = handle_register(handle);
  Registers to_end{.ax = with_ah(seek, 2), .bx = file};
  bool claimed = opened.ok() && platform_->call(to_end).ok() && to_end.dx == 0 &&
                 (to_end.ax == 0 || to_end.ax == claim_length);
  Registers to_start{.ax = with_ah(seek, 0), .bx = file};
  Registers writing{
      .ax = with_ah(write), .bx = file, .cx = claim_length, .ds_dx = claim.bytes.data()};
  claimed = claimed && platform_->call(to_start).ok() && platform_->call(writing).ok() &&
            writing.ax == claim_length;
  Registers closing{.ax = with_ah(close), .bx = file};
  return platform_->call(closing).ok() && claimed;
}

bool DosNodeLock::holds_claim(const TurnClaim* claim) noexcept {
  FileHandle handle = 0;
  Registers opening{.ax = with_ah(open, 0), .ds_dx = claim_path_.data()};
  const OsOutcome opened = platform_->opened(opening, handle);
  if (!opened.call_succeeded()) return claim == nullptr && opened.absent();
  std::array<char, TurnClaim::length + 1> held;
  Registers reading{.ax = with_ah(read),
                    .bx = handle_register(handle),
                    .cx = static_cast<std::uint16_t>(held.size()),
                    .ds_dx = held.data()};
  const bool read = opened.ok() && platform_->call(reading).ok();
  Registers closing{.ax = with_ah(close), .bx = handle_register(handle)};
  static_cast<void>(platform_->call(closing));
  const std::string_view expected = claim != nullptr ? claim->view() : std::string_view();
  return read && reading.ax == expected.size() &&
         std::string_view(held.data(), expected.size()) == expected;
}

// Deletes the lock folder at `path`, and its claim file `claim_path` when it holds one.
void DosNodeLock::delete_lock_folder(const char* path, const char* claim_path) noexcept {
  const OsOutcome removed = call_on(with_ah(remove_folder), path);
  if (removed.ok() || is_gone(removed)) return;
  static_cast<void>(call_on(with_ah(dos::remove), claim_path));
  static_cast<void>(call_on(with_ah(remove_folder), path));
}

// The lock folder is renamed before it is deleted: a share client that looks at a folder while
// another client deletes it may fail every call for a while after, and the turn's name is never
// seen half deleted so. A lock folder that a stopped run left under the name given back is
// deleted first.
void DosNodeLock::remove() noexcept {
  const auto rename_away = [&] {
    Registers renaming{.ax = with_ah(rename), .ds_dx = path_.data(), .es_di = given_back_.data()};
    return platform_->call(renaming);
  };
  OsOutcome renamed = rename_away();
  if (!renamed.ok()) {
    if (is_gone(renamed)) return;
    delete_lock_folder(given_back_.data(), given_back_claim_.data());
    renamed = rename_away();
  }
  if (renamed.ok()) {
    delete_lock_folder(given_back_.data(), given_back_claim_.data());
  } else {
    delete_lock_folder(path_.data(), claim_path_.data());
  }
}

// Runs of one node on DOS machines take the same PSP; their claims differ by the time of day.
TurnClaim DosNodeLock::new_claim() noexcept {
  Registers date{.ax = with_ah(get_date)};
  platform_->machine_.dos(date);
  Registers time{.ax = with_ah(get_time)};
  platform_->machine_.dos(time);
  const std::uint64_t wall = static_cast<std::uint64_t>(date.dx) << 32 |
                             static_cast<std::uint32_t>(time.cx) << 16 | time.dx;
  return claim_of(platform_->machine_.psp_segment(), wall, static_cast<std::uint64_t>(now_ms()));
}

// The time of day to the hundredth, as DOS keeps it; a time earlier than the last one read is of
// the next day.
std::int64_t DosNodeLock::now_ms() noexcept {
  Registers time{.ax = with_ah(get_time)};
  platform_->machine_.dos(time);
  static_cast<void>(platform_->machine_.take_device_error());
  const std::uint32_t of_day =
      ((std::uint32_t{time.cx} >> 8) * 3600u + (time.cx & 0xFFu) * 60u + (time.dx >> 8)) * 1000u +
      (time.dx & 0xFFu) * 10u;
  constexpr std::int64_t day_ms = 86'400'000;
  if (of_day < last_of_day_ms_) days_ms_ += day_ms;
  last_of_day_ms_ = of_day;
  return days_ms_ + of_day;
}

// DOS has no call that waits: the clock is read until it has moved on.
void DosNodeLock::pause_ms(std::int64_t milliseconds) noexcept {
  const std::int64_t until = now_ms() + milliseconds;
  while (now_ms() < until) {
  }
}

}  // namespace cid
