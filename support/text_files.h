#pragma once

#include <cstdint>
#include <list>
#include <vector>

#include "support/integer.h"
#include "support/platform.h"
#include "support/text.h"

namespace cid {

enum class ChannelMode { input, output };

// The record of one open file number.
struct FileChannel {
  Integer file_number = 0;
  ChannelMode mode = ChannelMode::input;
  FileHandle handle = 0;
  Integer block_size = 1;       // input: the block size given at open; output: 1, not used
  std::vector<char> buffer;     // input: the current block of the file
  Integer buffer_count = 0;     // valid bytes in the buffer, 0 after the end of the file
  Integer buffer_index = 0;     // next unread byte in the buffer
  std::uint32_t buffer_start = 0;  // file offset of the buffer's first byte
};

// Sequential text files on caller-chosen file numbers, and deletion and renaming by name. Every
// failure is raised as a RuntimeError with its error number; nothing is shown or retried.
class TextFiles {
 public:
  explicit TextFiles(Platform& platform) noexcept : platform_(platform) {}
  TextFiles(const TextFiles&) = delete;
  TextFiles& operator=(const TextFiles&) = delete;
  ~TextFiles();  // releases the records of channels still open, without closing their files

  // Opens an existing file for input and reads its first block.
  void open_input(const Text& name, Integer file_number, Integer block_size);
  // Opens an existing file for writing, or creates it, and empties it.
  void open_output(const Text& name, Integer file_number);
  // The next line: the bytes up to the first CR (one LF after it is skipped), SUB or end of file.
  Text read_line(Integer file_number);
  // The text's bytes with one platform write, then CR LF with another.
  void write_line(Integer file_number, const Text& text);
  // Closing a number that is not open does nothing; a failing close still releases the number.
  void close_file(Integer file_number);
  // Closes the newest channel until none is left or a close fails.
  void close_all_files();
  // Deletes every ordinary file that matches the name or pattern.
  void delete_file(const Text& name);
  // Gives an existing entry a new name; 58 when the platform refuses with access denied.
  void rename_file(const Text& old_name, const Text& new_name);

  // The open channels, newest first.
  const std::list<FileChannel>& channel_list() const noexcept { return channel_list_; }

 private:
  Platform& platform_;
  std::list<FileChannel> channel_list_;
};

}  // namespace cid
