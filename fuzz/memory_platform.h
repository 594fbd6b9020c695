#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "support/platform.h"

namespace cid::testing {

// A medium in memory that holds one file, for reading only: the fuzz targets read any bytes
// without touching a disk. Every request that would change the medium is refused as
// write-protected.
class MemoryPlatform : public Platform {
 public:
  MemoryPlatform(std::string name, std::string_view content)
      : name_(std::move(name)), content_(content) {}

  OsCode open_file(std::string_view name, AccessMode mode, FileHandle& handle) override;
  OsCode create_file(std::string_view name, FileHandle& handle) override;
  OsCode set_position(FileHandle handle, std::uint32_t offset) override;
  OsCode read_file(FileHandle handle, std::span<char> buffer, std::size_t& transferred) override;
  OsCode write_file(FileHandle handle, std::span<const char> bytes,
                    std::size_t& transferred) override;
  OsCode truncate_file(FileHandle handle) override;
  OsCode close_file(FileHandle handle) override;
  OsCode find_first(std::string_view pattern, SearchScope scope, FileSearch& search,
                    std::string& name) override;
  OsCode find_next(FileSearch& search, std::string& name) override;
  OsCode delete_file(std::string_view name) override;
  OsCode rename_file(std::string_view old_name, std::string_view new_name) override;

 private:
  static constexpr FileHandle the_handle = 1;

  std::string name_;
  std::string_view content_;
  bool open_ = false;
  std::uint32_t position_ = 0;
};

}  // namespace cid::testing
