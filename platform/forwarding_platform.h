#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "platform/platform.h"

namespace cid {

// A platform that passes every call on to the one below it: the base of the platforms that watch
// or fail calls, or take some of them over, and leave the rest to the one below. Every call but
// end_search and end_turns goes below through pass_on, which a platform that watches each call
// overrides alone.
class ForwardingPlatform : public Platform {
 public:
  explicit ForwardingPlatform(Platform& below) noexcept : below_(below) {}

  bool is_folder_separator(char c) const noexcept override { return below_.is_folder_separator(c); }
  void end_turns() noexcept override { below_.end_turns(); }

 protected:
  // One call on its way below: which call, its names, and make(), which makes it below.
  class PendingCall {
   public:
    template <class Make>
    PendingCall(PlatformCall call, std::string_view name, std::string_view new_name,
                Make& make) noexcept
        : call_(call),
          name_(name),
          new_name_(new_name),
          make_(std::addressof(make)),
          run_([](void* pending) { return (*static_cast<Make*>(pending))(); }) {}

    PlatformCall call() const noexcept { return call_; }
    std::string_view name() const noexcept { return name_; }
    std::string_view new_name() const noexcept { return new_name_; }
    OsOutcome make() const { return run_(make_); }

   private:
    PlatformCall call_;
    std::string_view name_;
    std::string_view new_name_;
    void* make_;
    OsOutcome (*run_)(void*);
  };

  // Makes the call below; nothing else.
  virtual OsOutcome pass_on(const PendingCall& pending) { return pending.make(); }

  Platform& below() noexcept { return below_; }

  OsOutcome do_open_file(std::string_view name, AccessMode mode, FileHandle& handle) override {
    auto make = [&] { return below_.open_file(name, mode, handle); };
    return pass_on({PlatformCall::open_file, name, {}, make});
  }
  OsOutcome do_create_file(std::string_view name, FileHandle& handle) override {
    auto make = [&] { return below_.create_file(name, handle); };
    return pass_on({PlatformCall::create_file, name, {}, make});
  }
  OsOutcome do_set_position(FileHandle handle, std::uint32_t offset) override {
    auto make = [&] { return below_.set_position(handle, offset); };
    return pass_on({PlatformCall::set_position, {}, {}, make});
  }
  OsOutcome do_read_file(FileHandle handle, std::span<char> buffer,
                         std::size_t& transferred) override {
    auto make = [&] { return below_.read_file(handle, buffer, transferred); };
    return pass_on({PlatformCall::read_file, {}, {}, make});
  }
  OsOutcome do_write_file(FileHandle handle, std::span<const char> bytes,
                          std::size_t& transferred) override {
    auto make = [&] { return below_.write_file(handle, bytes, transferred); };
    return pass_on({PlatformCall::write_file, {}, {}, make});
  }
  OsOutcome do_truncate_file(FileHandle handle) override {
    auto make = [&] { return below_.truncate_file(handle); };
    return pass_on({PlatformCall::truncate_file, {}, {}, make});
  }
  OsOutcome do_close_file(FileHandle handle) override {
    auto make = [&] { return below_.close_file(handle); };
    return pass_on({PlatformCall::close_file, {}, {}, make});
  }
  OsOutcome do_find_first(std::string_view pattern, SearchScope scope,
                          FileSearch& search) override {
    auto make = [&] { return below_.find_first(pattern, scope, search); };
    return pass_on({PlatformCall::find_first, pattern, {}, make});
  }
  OsOutcome do_find_next(FileSearch& search) override {
    auto make = [&] { return below_.find_next(search); };
    return pass_on({PlatformCall::find_next, {}, {}, make});
  }
  void do_end_search(FileSearch& search) noexcept override { below_.end_search(search); }
  OsOutcome do_delete_file(std::string_view name) override {
    auto make = [&] { return below_.delete_file(name); };
    return pass_on({PlatformCall::delete_file, name, {}, make});
  }
  OsOutcome do_rename_file(std::string_view old_name, std::string_view new_name) override {
    auto make = [&] { return below_.rename_file(old_name, new_name); };
    return pass_on({PlatformCall::rename_file, old_name, new_name, make});
  }
  OsOutcome do_exists(std::string_view name) override {
    auto make = [&] { return below_.exists(name); };
    return pass_on({PlatformCall::exists, name, {}, make});
  }
  OsOutcome do_file_size(std::string_view name, FileSize& found) override {
    auto make = [&] { return below_.file_size(name, found); };
    return pass_on({PlatformCall::file_size, name, {}, make});
  }
  OsOutcome do_check_change(PlannedChange change, std::string_view name) override {
    auto make = [&] { return below_.check_change(change, name); };
    return pass_on({PlatformCall::check_change, name, {}, make});
  }
  OsOutcome do_room_for(std::string_view name, std::size_t size, std::size_t& room) override {
    auto make = [&] { return below_.room_for(name, size, room); };
    return pass_on({PlatformCall::room_for, name, {}, make});
  }
  OsOutcome do_look_at(std::string_view name, EntryLook& look) override {
    auto make = [&] { return below_.look_at(name, look); };
    return pass_on({PlatformCall::look_at, name, {}, make});
  }

 private:
  Platform& below_;
};

}  // namespace cid
