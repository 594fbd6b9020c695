// What a scratch folder offers on every platform; making and writing it are the platform's own
// (scratch_folder_posix.cpp, scratch_folder_windows.cpp).
#include "testing/scratch_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>
#include <vector>

#include "testing/scratch_folder_removal.h"

namespace cid::testing {

namespace fs = std::filesystem;

void remove_tree(const fs::path& path) noexcept {
  make_removable(path);
  std::error_code ignored;
  if (fs::symlink_status(path, ignored).type() == fs::file_type::directory) {
    std::vector<fs::path> entries;
    for (fs::directory_iterator it(path, ignored), end; !ignored && it != end;
         it.increment(ignored)) {
      entries.push_back(it->path());
    }
    for (const fs::path& entry : entries) remove_tree(entry);
  }
  fs::remove(path, ignored);
}

std::string ScratchFolder::read(std::string_view name) const {
  std::ifstream file(fs::path(path_) / name, std::ios::binary);
  if (!file) {
    ADD_FAILURE() << "cannot read " << name;
    return "";
  }
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

bool ScratchFolder::exists(std::string_view name) const {
  std::error_code ignored;
  return fs::exists(fs::symlink_status(fs::path(path_) / name, ignored));
}

std::string ScratchFolder::listing() const {
  std::vector<std::string> entries;
  for (const fs::directory_entry& entry : fs::directory_iterator(path_)) {
    std::string name = entry.path().filename().string();
    if (entry.symlink_status().type() == fs::file_type::directory) name += '/';
    entries.push_back(std::move(name));
  }
  std::sort(entries.begin(), entries.end());
  std::string listing;
  for (const std::string& entry : entries) listing += entry + '\n';
  return listing;
}

}  // namespace cid::testing
