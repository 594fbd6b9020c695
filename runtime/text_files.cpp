#include "runtime/text_files.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <new>
#include <span>
#include <string_view>

#include "runtime/byte_views.h"
#include "runtime/error_translation.h"
#include "runtime/name_pattern.h"
#include "runtime/text_search.h"

namespace cid {

namespace {

constexpr std::size_t open_name_characters = TextFiles::longest_open_name;
constexpr std::size_t delete_name_characters = 256;
constexpr std::size_t longest_rename_name = 127;
// A channel record takes this much text storage on top of its block.
constexpr std::size_t record_overhead = 28;

constexpr char carriage_return = '\r';
constexpr char line_feed = '\n';
constexpr char end_of_data = '\x1a';  // SUB
constexpr std::string_view line_end = "\r\n";
constexpr std::string_view every_file = "*.*";

// A name as open_input and open_output hand it to the platform: at most 255 characters, with a to
// z upper-cased. A longer name is never cut, which would name another file.
class OpenName {
 public:
  explicit OpenName(std::string_view name) noexcept
      : too_long_(name.size() > open_name_characters) {
    length_ = std::min(name.size(), open_name_characters);
    for (std::size_t at = 0; at < length_; ++at) {
      const char c = name[at];
      bytes_[at] = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    }
  }
  std::string_view view() const noexcept { return {bytes_.data(), length_}; }
  // 64 for an empty name, one longer than 255 characters, or one that holds "*" or "?".
  Status check() const noexcept {
    if (length_ == 0 || too_long_ || has_wildcards(view())) {
      return RuntimeError{error::bad_file_name};
    }
    return {};
  }

 private:
  std::array<char, open_name_characters> bytes_;
  std::size_t length_;
  bool too_long_;
};

Result<std::string_view> checked_rename_name(std::string_view name) noexcept {
  const std::string_view used = first_bytes(name, delete_name_characters);
  if (used.size() > longest_rename_name || has_wildcards(used)) {
    return RuntimeError{error::bad_file_name};
  }
  return used;
}

// Moves the channel's block on past the bytes consumed and reads it. The old block counts as used
// up whatever happens, so that after a failure the next read tries the same offset again.
Status fill_buffer(Platform& platform, FileChannel& channel) noexcept {
  channel.buffer_start += static_cast<std::uint32_t>(channel.buffer_index);
  channel.buffer_index = 0;
  channel.buffer_count = 0;
  if (Status moved = translated(platform.set_position(channel.handle, channel.buffer_start));
      !moved.ok()) {
    return moved;
  }
  std::size_t transferred = 0;
  const std::span<char> block(channel.buffer.bytes, static_cast<std::size_t>(channel.block_size));
  const Status read = translated(platform.read_file(channel.handle, block, transferred));
  if (read.ok()) channel.buffer_count = static_cast<Integer>(transferred);
  return read;
}

char next_byte(const FileChannel& channel) noexcept {
  return channel.buffer.bytes[channel.buffer_index];
}

}  // namespace

TextFiles::~TextFiles() {
  while (newest_ != nullptr) remove_channel(newest_);
}

FileChannel* TextFiles::find_channel(Integer file_number) const noexcept {
  FileChannel* channel = newest_;
  while (channel != nullptr && channel->file_number != file_number) channel = channel->older;
  return channel;
}

bool TextFiles::is_open(Integer file_number) const noexcept {
  return find_channel(file_number) != nullptr;
}

// Puts a new record at the head of the list; its buffer and bookkeeping take text storage.
Result<FileChannel*> TextFiles::add_channel(Integer file_number, ChannelMode mode,
                                            Integer block_size) noexcept {
  if (find_channel(file_number) != nullptr) return RuntimeError{error::already_open};
  Result<StoragePlace> place =
      storage_.take_place(static_cast<std::size_t>(block_size) + record_overhead);
  if (!place.ok()) return place.status();
  FileChannel* const channel = new (std::nothrow) FileChannel{
      .file_number = file_number, .mode = mode, .block_size = block_size, .buffer = *place};
  if (channel == nullptr) {
    storage_.give_back(*place);
    return RuntimeError{error::out_of_memory};
  }
  channel->older = newest_;
  newest_ = channel;
  return channel;
}

void TextFiles::remove_channel(FileChannel* channel) noexcept {
  FileChannel** link = &newest_;
  while (*link != channel) link = &(*link)->older;
  *link = channel->older;
  storage_.give_back(channel->buffer);
  delete channel;
}

Status TextFiles::abandon_open(bool handle_given, Status failure) noexcept {
  const FileHandle handle = newest_->handle;
  remove_channel(newest_);
  if (handle_given) {
    // The open has failed already; a failing close could not tell the caller more.
    static_cast<void>(platform_.close_file(handle));
  }
  return failure;
}

Status TextFiles::open_input(std::string_view name, Integer file_number,
                             Integer block_size) noexcept {
  const OpenName platform_name(name);
  if (Status checked = platform_name.check(); !checked.ok()) return checked;
  if (block_size < 1) return RuntimeError{error::bad_argument};
  Result<FileChannel*> added = add_channel(file_number, ChannelMode::input, block_size);
  if (!added.ok()) return added.status();
  FileChannel& channel = **added;

  const OsOutcome opened =
      platform_.open_file(platform_name.view(), AccessMode::read_only, channel.handle);
  if (!opened.ok()) return abandon_open(opened.call_succeeded(), translated(opened));
  if (Status filled = fill_buffer(platform_, channel); !filled.ok()) {
    return abandon_open(true, filled);
  }
  return {};
}

Status TextFiles::open_output(std::string_view name, Integer file_number) noexcept {
  const OpenName platform_name(name);
  if (Status checked = platform_name.check(); !checked.ok()) return checked;
  Result<FileChannel*> added = add_channel(file_number, ChannelMode::output, 1);
  if (!added.ok()) return added.status();
  FileChannel& channel = **added;

  OsOutcome opened =
      platform_.open_file(platform_name.view(), AccessMode::write_only, channel.handle);
  if (opened.absent()) opened = platform_.create_file(platform_name.view(), channel.handle);
  if (!opened.ok()) return abandon_open(opened.call_succeeded(), translated(opened));

  // An existing file starts empty.
  Status emptied = translated(platform_.set_position(channel.handle, 0));
  if (emptied.ok()) emptied = translated(platform_.truncate_file(channel.handle));
  if (!emptied.ok()) return abandon_open(true, emptied);
  return {};
}

Result<Text> TextFiles::read_line(Integer file_number) noexcept {
  FileChannel* const found = find_channel(file_number);
  if (found == nullptr) return RuntimeError{error::not_open};
  FileChannel& channel = *found;
  if (channel.mode == ChannelMode::output) return RuntimeError{error::wrong_direction};

  // Where the line starts, to begin there again when the platform fails the read.
  const std::uint32_t line_start =
      channel.buffer_start + static_cast<std::uint32_t>(channel.buffer_index);
  Status failure;
  // True when the channel holds an unread byte, reading the next block first when this one is
  // used up; false at the end of the file, and when the platform fails the read.
  const auto byte_available = [&] {
    if (channel.buffer_index == channel.buffer_count) failure = fill_buffer(platform_, channel);
    return failure.ok() && channel.buffer_count != 0;
  };

  // The line is built in a room of the longest text; what it leaves over is given back at once.
  bool line_ended = false;
  bool too_long = false;
  bool at_end_of_data = false;
  Result<Text> line =
      storage_.build_text(StringStorage::max_text_length, [&](std::span<char> room) {
        std::size_t length = 0;
        while (byte_available()) {
          // The bytes of the block up to its next CR or SUB join the line in one copy.
          const char* const unread = channel.buffer.bytes + channel.buffer_index;
          const std::size_t plain = bytes_before_either(
              unread, static_cast<std::size_t>(channel.buffer_count - channel.buffer_index),
              carriage_return, end_of_data);
          const std::size_t taken = std::min(plain, room.size() - length);
          std::memcpy(room.data() + length, unread, taken);
          length += taken;
          channel.buffer_index = static_cast<Integer>(channel.buffer_index + taken);
          // Fail at once, so that a file without line ends is not read to its end.
          if (taken < plain) {
            ++channel.buffer_index;
            too_long = true;
            break;
          }
          if (!byte_available()) break;
          const char byte = next_byte(channel);
          if (byte == end_of_data) {  // never consumed: every later read stops here again
            at_end_of_data = true;
            break;
          }
          if (byte == carriage_return) {
            ++channel.buffer_index;
            if (byte_available() && next_byte(channel) == line_feed) ++channel.buffer_index;
            line_ended = true;
            break;
          }
        }
        return failure.ok() && !too_long ? length : 0;
      });
  channel.line_stopped_at_end = failure.ok() && !line_ended && !too_long && !at_end_of_data;
  if (!line.ok()) return line;
  if (!failure.ok()) {
    channel.buffer_start = line_start;
    channel.buffer_index = 0;
    channel.buffer_count = 0;
    return failure;
  }
  if (too_long) return RuntimeError{error::text_too_long};
  if (line->empty() && !line_ended) return RuntimeError{error::past_end};
  return line;
}

Status TextFiles::write_step(Integer file_number, std::string_view bytes) noexcept {
  FileChannel* const channel = find_channel(file_number);
  if (channel == nullptr) return RuntimeError{error::not_open};
  if (channel->mode == ChannelMode::input) return RuntimeError{error::wrong_direction};
  if (bytes.empty()) return {};
  std::size_t transferred = 0;
  if (Status written = translated(platform_.write_file(channel->handle, bytes, transferred));
      !written.ok()) {
    return written;
  }
  if (transferred < bytes.size()) return RuntimeError{error::disk_full};
  return {};
}

Status TextFiles::write_line(Integer file_number, std::string_view text) noexcept {
  if (Status written = write_step(file_number, text); !written.ok()) return written;
  return write_step(file_number, line_end);
}

Status TextFiles::close_file(Integer file_number) noexcept {
  FileChannel* const channel = find_channel(file_number);
  if (channel == nullptr) return {};
  const ChannelMode mode = channel->mode;
  const FileHandle handle = channel->handle;
  remove_channel(channel);

  Status failure;
  if (mode == ChannelMode::output) {
    failure = translated(platform_.truncate_file(handle));
  }
  const Status closed = translated(platform_.close_file(handle));
  return failure.ok() ? closed : failure;
}

Status TextFiles::close_all_files() noexcept {
  while (newest_ != nullptr) {
    if (Status closed = close_file(newest_->file_number); !closed.ok()) return closed;
  }
  return {};
}

Status TextFiles::delete_file(std::string_view name) noexcept {
  if (name.empty()) return RuntimeError{error::bad_argument};
  // A longer name is never cut, which would name another file.
  if (name.size() > delete_name_characters) return RuntimeError{error::bad_file_name};
  std::array<char, delete_name_characters + every_file.size()> pattern_bytes;
  std::size_t pattern_length = copy_bytes(name, pattern_bytes.data());
  if (platform_.is_folder_separator(pattern_bytes[pattern_length - 1])) {
    pattern_length += copy_bytes(every_file, pattern_bytes.data() + pattern_length);
  }
  const std::string_view pattern(pattern_bytes.data(), pattern_length);
  const std::size_t folder_length = platform_.last_part_start(pattern);

  FileSearch search;
  const Status deleted = delete_matches(pattern, folder_length, search);
  // Whatever ended the deletion, the search is over; a device error may have failed a search
  // that the platform still holds.
  platform_.end_search(search);
  return deleted;
}

Status TextFiles::delete_matches(std::string_view pattern, std::size_t folder_length,
                                 FileSearch& search) noexcept {
  if (Status found = translated(platform_.find_first(pattern, SearchScope::ordinary_files, search));
      !found.ok()) {
    return found;
  }
  std::array<char, delete_name_characters + FileSearch::longest_name> path;
  copy_bytes(first_bytes(pattern, folder_length), path.data());
  for (;;) {
    const std::size_t path_length =
        folder_length + copy_bytes(search.name(), path.data() + folder_length);
    const std::string_view file(path.data(), path_length);
    if (Status deleted = translated(platform_.delete_file(file)); !deleted.ok()) return deleted;
    const OsOutcome next = platform_.find_next(search);
    if (next.absent()) return {};  // no more files
    if (!next.ok()) return translated(next);
  }
}

Status TextFiles::rename_file(std::string_view old_name, std::string_view new_name) noexcept {
  const Result<std::string_view> checked_new = checked_rename_name(new_name);
  if (!checked_new.ok()) return checked_new.status();
  const Result<std::string_view> checked_old = checked_rename_name(old_name);
  if (!checked_old.ok()) return checked_old.status();
  // The platform itself reports an old name that names no entry, so one call does the whole work.
  // It refuses a new name that exists as access denied.
  const OsOutcome renamed = platform_.rename_file(*checked_old, *checked_new);
  if (!renamed.device_error() && is_access_refusal(renamed.code())) {
    return RuntimeError{error::name_exists};
  }
  return translated(renamed);
}

bool has_parent_folder(const Platform& platform, std::string_view name) noexcept {
  // Most names hold no ".." at all, and need no look at their separators.
  if (name.find("..") == std::string_view::npos) return false;
  std::size_t start = 0;
  for (std::size_t at = 0; at < name.size(); ++at) {
    if (!platform.is_folder_separator(name[at])) continue;
    if (bytes_at(name, start, at - start) == "..") return true;
    start = at + 1;
  }
  return false;
}

Result<bool> TextFiles::entry_exists(std::string_view name) noexcept {
  const OpenName platform_name(name);
  if (Status checked = platform_name.check(); !checked.ok()) return checked;
  const OsOutcome found = platform_.exists(platform_name.view());
  if (found.ok()) return true;
  if (found.absent() || (!found.device_error() && found.code() == os_code::path_not_found)) {
    return false;
  }
  return translated(found);
}

Result<FileLook> TextFiles::look_at(std::string_view name) noexcept {
  const OpenName platform_name(name);
  if (Status checked = platform_name.check(); !checked.ok()) return checked;
  FileSize found;
  const OsOutcome looked = platform_.file_size(platform_name.view(), found);
  if (looked.ok() && found.regular)
    return FileLook{.kind = FileLook::Kind::file, .size = found.size};
  if (looked.ok()) return FileLook{.kind = FileLook::Kind::other};
  if (looked.absent() || looked == os_code::path_not_found) return FileLook{};
  return translated(looked);
}

std::optional<std::uint32_t> TextFiles::end_that_stopped_line(Integer file_number) const noexcept {
  const FileChannel* const channel = find_channel(file_number);
  if (channel == nullptr || channel->mode != ChannelMode::input || !channel->line_stopped_at_end) {
    return std::nullopt;
  }
  return channel->buffer_start + static_cast<std::uint32_t>(channel->buffer_index);
}

}  // namespace cid
