#include "support/text_files.h"

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>

#include "support/error_translation.h"
#include "support/name_pattern.h"
#include "support/runtime_error.h"
#include "support/string_storage.h"

namespace cid {

namespace {

constexpr std::size_t open_name_characters = 255;
constexpr std::size_t delete_name_characters = 256;
constexpr std::size_t longest_rename_name = 127;
// A channel record takes this much text storage on top of its block.
constexpr std::size_t record_overhead = 28;

constexpr char carriage_return = '\r';
constexpr char line_feed = '\n';
constexpr char end_of_data = '\x1a';  // SUB
constexpr std::string_view line_end = "\r\n";
// ":" ends a drive, "\" a directory; "/" is the POSIX directory separator.
constexpr std::string_view directory_ends = ":\\/";
constexpr std::string_view every_file = "*.*";

void raise_if_failed(ErrorNumber number) {
  if (number != 0) raise(number);
}

// The name handed to the platform by open_input and open_output.
std::string prepared_open_name(const Text& name) {
  std::string prepared(name.bytes().substr(0, open_name_characters));
  if (prepared.empty() || has_wildcards(prepared)) raise(error::bad_file_name);
  for (char& c : prepared) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return prepared;
}

std::string_view checked_rename_name(const Text& name) {
  const std::string_view used = name.bytes().substr(0, delete_name_characters);
  if (used.size() > longest_rename_name || has_wildcards(used)) raise(error::bad_file_name);
  return used;
}

using ChannelList = std::list<FileChannel>;

ChannelList::iterator find_channel(ChannelList& channels, Integer file_number) noexcept {
  return std::find_if(channels.begin(), channels.end(), [file_number](const FileChannel& channel) {
    return channel.file_number == file_number;
  });
}

// Puts a new record at the head of the list; its storage is counted as text storage.
FileChannel& add_channel(ChannelList& channels, Integer file_number, ChannelMode mode,
                         Integer block_size) {
  if (find_channel(channels, file_number) != channels.end()) raise(error::already_open);
  string_storage().acquire(static_cast<std::size_t>(block_size) + record_overhead);
  FileChannel& channel = channels.emplace_front();
  channel.file_number = file_number;
  channel.mode = mode;
  channel.block_size = block_size;
  if (mode == ChannelMode::input) channel.buffer.resize(static_cast<std::size_t>(block_size));
  return channel;
}

void remove_channel(ChannelList& channels, ChannelList::iterator channel) noexcept {
  channels.erase(channel);
  string_storage().release();
}

struct OpenResult {
  ErrorNumber failure;
  bool handle_given;
};

// Opens or creates through the common call path. A device error recorded during an open that
// succeeded fails the open but still leaves a handle to give back.
template <class Call>
OpenResult open_through(Platform& platform, Call&& call) {
  OsCode result = os_code::success;
  const ErrorNumber failure = system_call(platform, [&] { return result = call(); });
  return {failure, result == os_code::success};
}

// Takes back the record that a failed open made (it is the newest) and raises the failure.
[[noreturn]] void abandon_open(Platform& platform, ChannelList& channels, bool handle_given,
                               ErrorNumber failure) {
  const FileHandle handle = channels.front().handle;
  remove_channel(channels, channels.begin());
  if (handle_given) {
    // The open has failed already; a failing close could not tell the caller more.
    system_call(platform, [&] { return platform.close_file(handle); });
  }
  raise(failure);
}

// Moves the channel's block on past the bytes consumed and reads it. The old block counts as used
// up whatever happens, so that after a failure the next read tries the same offset again.
ErrorNumber fill_buffer(Platform& platform, FileChannel& channel) {
  channel.buffer_start += static_cast<std::uint32_t>(channel.buffer_index);
  channel.buffer_index = 0;
  channel.buffer_count = 0;
  if (const ErrorNumber failure = system_call(
          platform, [&] { return platform.set_position(channel.handle, channel.buffer_start); })) {
    return failure;
  }
  std::size_t transferred = 0;
  const ErrorNumber failure = system_call(
      platform, [&] { return platform.read_file(channel.handle, channel.buffer, transferred); });
  if (failure == 0) channel.buffer_count = static_cast<Integer>(transferred);
  return failure;
}

// True when the channel holds an unread byte, reading the next block first when this one is used
// up; false at the end of the file.
bool byte_available(Platform& platform, FileChannel& channel) {
  if (channel.buffer_index == channel.buffer_count) raise_if_failed(fill_buffer(platform, channel));
  return channel.buffer_count != 0;
}

char next_byte(const FileChannel& channel) noexcept {
  return channel.buffer[static_cast<std::size_t>(channel.buffer_index)];
}

// One step of write_line: the checks of the channel, then one platform write unless there is
// nothing to write.
void write_step(Platform& platform, ChannelList& channels, Integer file_number,
                std::string_view bytes) {
  const auto found = find_channel(channels, file_number);
  if (found == channels.end()) raise(error::not_open);
  if (found->mode == ChannelMode::input) raise(error::wrong_direction);
  if (bytes.empty()) return;
  std::size_t transferred = 0;
  raise_if_failed(system_call(
      platform, [&] { return platform.write_file(found->handle, bytes, transferred); }));
  if (transferred < bytes.size()) raise(error::disk_full);
}

}  // namespace

TextFiles::~TextFiles() {
  for (std::size_t i = 0; i < channel_list_.size(); ++i) string_storage().release();
}

void TextFiles::open_input(const Text& name, Integer file_number, Integer block_size) {
  const std::string platform_name = prepared_open_name(name);
  if (block_size < 1) raise(error::bad_argument);
  FileChannel& channel = add_channel(channel_list_, file_number, ChannelMode::input, block_size);

  const OpenResult opened = open_through(platform_, [&] {
    return platform_.open_file(platform_name, AccessMode::read_only, channel.handle);
  });
  if (opened.failure != 0) {
    abandon_open(platform_, channel_list_, opened.handle_given, opened.failure);
  }
  if (const ErrorNumber failure = fill_buffer(platform_, channel)) {
    abandon_open(platform_, channel_list_, true, failure);
  }
}

void TextFiles::open_output(const Text& name, Integer file_number) {
  const std::string platform_name = prepared_open_name(name);
  FileChannel& channel = add_channel(channel_list_, file_number, ChannelMode::output, 1);

  OpenResult opened = open_through(platform_, [&] {
    return platform_.open_file(platform_name, AccessMode::write_only, channel.handle);
  });
  if (opened.failure == error::file_not_found) {
    opened = open_through(platform_,
                          [&] { return platform_.create_file(platform_name, channel.handle); });
  }
  if (opened.failure != 0) {
    abandon_open(platform_, channel_list_, opened.handle_given, opened.failure);
  }

  // An existing file starts empty.
  ErrorNumber failure =
      system_call(platform_, [&] { return platform_.set_position(channel.handle, 0); });
  if (failure == 0) {
    failure = system_call(platform_, [&] { return platform_.truncate_file(channel.handle); });
  }
  if (failure != 0) abandon_open(platform_, channel_list_, true, failure);
}

Text TextFiles::read_line(Integer file_number) {
  const auto found = find_channel(channel_list_, file_number);
  if (found == channel_list_.end()) raise(error::not_open);
  FileChannel& channel = *found;
  if (channel.mode == ChannelMode::output) raise(error::wrong_direction);

  std::string line;
  line.reserve(static_cast<std::size_t>(channel.buffer_count - channel.buffer_index));
  while (byte_available(platform_, channel)) {
    const char byte = next_byte(channel);
    if (byte == end_of_data) break;  // never consumed: every later read stops here again
    ++channel.buffer_index;
    if (byte == carriage_return) {
      if (byte_available(platform_, channel) && next_byte(channel) == line_feed) {
        ++channel.buffer_index;
      }
      return Text(line);
    }
    line.push_back(byte);
    // Fail at once, so that a file without line ends is not read to its end.
    if (line.size() > StringStorage::max_text_length) raise(error::text_too_long);
  }
  if (line.empty()) raise(error::past_end);
  return Text(line);
}

void TextFiles::write_line(Integer file_number, const Text& text) {
  write_step(platform_, channel_list_, file_number, text.bytes());
  write_step(platform_, channel_list_, file_number, line_end);
}

void TextFiles::close_file(Integer file_number) {
  const auto found = find_channel(channel_list_, file_number);
  if (found == channel_list_.end()) return;
  const ChannelMode mode = found->mode;
  const FileHandle handle = found->handle;
  remove_channel(channel_list_, found);

  ErrorNumber failure = 0;
  if (mode == ChannelMode::output) {
    failure = system_call(platform_, [&] { return platform_.truncate_file(handle); });
  }
  const ErrorNumber close_failure =
      system_call(platform_, [&] { return platform_.close_file(handle); });
  if (failure == 0) failure = close_failure;
  raise_if_failed(failure);
}

void TextFiles::close_all_files() {
  while (!channel_list_.empty()) close_file(channel_list_.front().file_number);
}

void TextFiles::delete_file(const Text& name) {
  std::string pattern(name.bytes().substr(0, delete_name_characters));
  if (pattern.empty()) raise(error::bad_argument);
  if (directory_ends.find(pattern.back()) != std::string_view::npos) pattern += every_file;
  const std::size_t directory_end = pattern.find_last_of(directory_ends);
  const std::string directory =
      directory_end == std::string::npos ? "" : pattern.substr(0, directory_end + 1);

  FileSearch search;
  std::string found;
  raise_if_failed(system_call(platform_, [&] {
    return platform_.find_first(pattern, SearchScope::ordinary_files, search, found);
  }));
  for (;;) {
    const std::string path = directory + found;
    raise_if_failed(system_call(platform_, [&] { return platform_.delete_file(path); }));
    const ErrorNumber next =
        system_call(platform_, [&] { return platform_.find_next(search, found); });
    if (next == error::file_not_found) return;  // no more files
    raise_if_failed(next);
  }
}

void TextFiles::rename_file(const Text& old_name, const Text& new_name) {
  const std::string_view checked_new = checked_rename_name(new_name);
  const std::string_view checked_old = checked_rename_name(old_name);
  // The platform itself reports an old name that names no entry, so one call does the whole work.
  const ErrorNumber failure =
      system_call(platform_, [&] { return platform_.rename_file(checked_old, checked_new); });
  if (failure == error::access_error) raise(error::name_exists);
  raise_if_failed(failure);
}

}  // namespace cid
