#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/platform.h"
#include "runtime/integer.h"
#include "runtime/result.h"
#include "runtime/string_storage.h"
#include "runtime/text.h"

namespace cid {

enum class ChannelMode { input, output };

// The record of one open file number. Its buffer (and the bookkeeping counted with it) is a place
// in text storage.
struct FileChannel {
  Integer file_number = 0;
  ChannelMode mode = ChannelMode::input;
  FileHandle handle = 0;
  Integer block_size = 1;          // input: the block size given at open; output: 1, not used
  StoragePlace buffer;             // input: the current block of the file, in its first bytes
  Integer buffer_count = 0;        // valid bytes in the buffer, 0 after the end of the file
  Integer buffer_index = 0;        // next unread byte in the buffer
  std::uint32_t buffer_start = 0;  // file offset of the buffer's first byte
  // input: the last line read stopped at the end of the file that the platform reported, before
  // any CR or SUB ended it
  bool line_stopped_at_end = false;
  FileChannel* older = nullptr;  // the channel opened before this one
};

// What stands under a name, found out without opening it.
struct FileLook {
  enum class Kind { none, file, other };  // other: a folder, a link, a device, a pipe
  Kind kind = Kind::none;
  std::uint64_t size = 0;  // file: its size in bytes
};

// Whether a folder part of the name, split at the platform's separators, is "..": a name that may
// lead out of the folder it starts in.
bool has_parent_folder(const Platform& platform, std::string_view name) noexcept;

// Sequential text files on caller-chosen file numbers, and deletion and renaming by name. Every
// failure comes back as a RuntimeError with its error number; nothing is shown or retried.
class TextFiles {
 public:
  TextFiles(Platform& platform, StringStorage& storage) noexcept
      : platform_(platform), storage_(storage) {}
  TextFiles(const TextFiles&) = delete;
  TextFiles& operator=(const TextFiles&) = delete;
  ~TextFiles();  // releases the records of channels still open, without closing their files

  // Opens an existing file for input and reads its first block.
  Status open_input(std::string_view name, Integer file_number, Integer block_size) noexcept;
  // Opens an existing file for writing, or creates it, and empties it.
  Status open_output(std::string_view name, Integer file_number) noexcept;
  // The next line: the bytes up to the first CR (one LF after it is skipped), SUB or end of file.
  // A read that the platform fails takes nothing from the file: the next one starts at the same
  // line again.
  Result<Text> read_line(Integer file_number) noexcept;
  // The text's bytes with one platform write, then CR LF with another.
  Status write_line(Integer file_number, std::string_view text) noexcept;
  // Closing a number that is not open does nothing; a failing close still releases the number.
  Status close_file(Integer file_number) noexcept;
  // Closes the newest channel until none is left or a close fails.
  Status close_all_files() noexcept;
  // Deletes every ordinary file that matches the name or pattern.
  Status delete_file(std::string_view name) noexcept;
  // Gives an existing entry a new name; 58 when the platform refuses with access denied.
  Status rename_file(std::string_view old_name, std::string_view new_name) noexcept;
  // Whether an entry of any kind stands under the name that open_output would open.
  Result<bool> entry_exists(std::string_view name) noexcept;
  // What stands under the name that open_input would open, and a file's size.
  Result<FileLook> look_at(std::string_view name) noexcept;
  // Where the end of the file stopped the last line read from an input file number, as a file
  // offset: nothing when a CR, a SUB or the longest text ended it, or no such number is open.
  std::optional<std::uint32_t> end_that_stopped_line(Integer file_number) const noexcept;
  bool has_parent_folder(std::string_view name) const noexcept {
    return cid::has_parent_folder(platform_, name);
  }

  // The longest name that open_input and open_output take; a longer one is refused, never cut.
  static constexpr std::size_t longest_open_name = 255;

  // The open channels, newest first; null when none is open.
  const FileChannel* newest_channel() const noexcept { return newest_; }
  bool is_open(Integer file_number) const noexcept;

 private:
  FileChannel* find_channel(Integer file_number) const noexcept;
  Result<FileChannel*> add_channel(Integer file_number, ChannelMode mode,
                                   Integer block_size) noexcept;
  void remove_channel(FileChannel* channel) noexcept;
  // Takes back the record of a failed open (the newest) and gives the failure.
  Status abandon_open(bool handle_given, Status failure) noexcept;
  Status write_step(Integer file_number, std::string_view bytes) noexcept;
  // Deletes the ordinary files that match `pattern`, whose folder part is its first
  // `folder_length` characters, through `search`.
  Status delete_matches(std::string_view pattern, std::size_t folder_length,
                        FileSearch& search) noexcept;

  Platform& platform_;
  StringStorage& storage_;
  FileChannel* newest_ = nullptr;
};

}  // namespace cid
