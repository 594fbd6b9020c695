#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <system_error>

#include "testing/scratch_folder.h"
#include "testing/scratch_folder_removal.h"

namespace cid::testing {

namespace fs = std::filesystem;

// A test may have taken a folder's permissions away inside the tree. Only folders: changing a
// link's permissions would change whatever it points to.
void make_removable(const fs::path& path) noexcept {
  std::error_code ignored;
  if (fs::symlink_status(path, ignored).type() == fs::file_type::directory) {
    fs::permissions(path, fs::perms::owner_all, fs::perm_options::add, ignored);
  }
}

ScratchFolder::ScratchFolder() {
  previous_directory_ = fs::current_path().string();
  std::string name_template = (fs::temp_directory_path() / "cidfilter-XXXXXX").string();
  if (::mkdtemp(name_template.data()) == nullptr) {
    throw std::system_error(errno, std::generic_category(), "cannot make a scratch folder");
  }
  path_ = name_template;
  fs::current_path(path_);
}

ScratchFolder::~ScratchFolder() {
  std::error_code ignored;
  fs::current_path(previous_directory_, ignored);
  remove_tree(path_);
}

void ScratchFolder::write(std::string_view name, std::string_view bytes) const {
  std::ofstream file(fs::path(path_) / name, std::ios::binary | std::ios::trunc);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!file.flush()) ADD_FAILURE() << "cannot write " << name;
}

}  // namespace cid::testing
