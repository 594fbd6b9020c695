#include "support/testing/scratch_folder.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "support/platform_posix.h"

namespace cid::testing {

namespace fs = std::filesystem;

namespace {

// Gives every folder of the tree back to its owner first, so that a test that took permissions
// away inside it still leaves nothing behind.
void remove_tree(const fs::path& path) noexcept {
  std::error_code ignored;
  if (fs::symlink_status(path, ignored).type() == fs::file_type::directory) {
    fs::permissions(path, fs::perms::owner_all, fs::perm_options::add, ignored);
    std::vector<fs::path> entries;
    for (fs::directory_iterator it(path, ignored), end; !ignored && it != end;
         it.increment(ignored)) {
      entries.push_back(it->path());
    }
    for (const fs::path& entry : entries) remove_tree(entry);
  }
  fs::remove(path, ignored);
}

}  // namespace

ScratchFolder::ScratchFolder() {
  previous_directory_ = fs::current_path().string();
  std::string name_template = (fs::temp_directory_path() / "cidfilter-XXXXXX").string();
  if (::mkdtemp(name_template.data()) == nullptr) {
    throw std::system_error(errno, std::generic_category(), "cannot make a scratch folder");
  }
  path_ = name_template;
  fs::current_path(path_);
  // The platform's knowledge of folder contents belongs to the folder it learned it in.
  forget_cached_folders();
}

ScratchFolder::~ScratchFolder() {
  std::error_code ignored;
  fs::current_path(previous_directory_, ignored);
  remove_tree(path_);
  forget_cached_folders();
}

void ScratchFolder::write(std::string_view name, std::string_view bytes) const {
  std::ofstream file(fs::path(path_) / name, std::ios::binary | std::ios::trunc);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!file.flush()) ADD_FAILURE() << "cannot write " << name;
  // The file was made behind the platform's back.
  forget_cached_folders();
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
  // A dangling link counts as existing, since the link is not followed.
  return fs::exists(fs::symlink_status(fs::path(path_) / name, ignored));
}

std::string ScratchFolder::listing() const {
  std::vector<std::string> entries;
  for (const fs::directory_entry& entry : fs::directory_iterator(path_)) {
    std::string name = entry.path().filename().string();
    // The slash is added before sorting and takes part in it: folder "a" and file "a.txt" list as
    // "a.txt", then "a/".
    if (entry.symlink_status().type() == fs::file_type::directory) name += '/';
    entries.push_back(std::move(name));
  }
  std::sort(entries.begin(), entries.end());
  std::string listing;
  for (const std::string& entry : entries) listing += entry + '\n';
  return listing;
}

}  // namespace cid::testing
