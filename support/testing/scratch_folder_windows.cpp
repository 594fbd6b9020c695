#include <gtest/gtest.h>

#include "support/testing/scratch_folder.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>
#include <system_error>
#include <vector>

namespace cid::testing {

namespace fs = std::filesystem;

namespace {

// Takes the read-only attribute off every entry first, so that a test that set it still leaves
// nothing behind.
void remove_tree(const fs::path& path) noexcept {
  ::SetFileAttributesA(path.string().c_str(), FILE_ATTRIBUTE_NORMAL);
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

// A folder of a name no other run has taken, in the system's folder for temporary files.
std::string made_folder() {
  char temporary[MAX_PATH + 1];
  const DWORD length = ::GetTempPathA(sizeof temporary, temporary);
  // A length above MAX_PATH is the size needed, meaning that the path did not fit the buffer.
  if (length == 0 || length > MAX_PATH) throw std::runtime_error("no folder for temporary files");
  std::random_device seed;
  std::mt19937 random(seed() ^ ::GetCurrentProcessId());
  for (int attempt = 0; attempt < 100; ++attempt) {
    // The temporary path already ends in a backslash, so the name is appended directly.
    const std::string path = std::string(temporary) + "cidfilter-" + std::to_string(random());
    if (::CreateDirectoryA(path.c_str(), nullptr)) return path;
    // Only a taken name is worth another try; other errors would repeat.
    if (::GetLastError() != ERROR_ALREADY_EXISTS) break;
  }
  throw std::system_error(static_cast<int>(::GetLastError()), std::system_category(),
                          "cannot make a scratch folder");
}

}  // namespace

ScratchFolder::ScratchFolder() {
  previous_directory_ = fs::current_path().string();
  path_ = made_folder();
  fs::current_path(path_);
}

ScratchFolder::~ScratchFolder() {
  std::error_code ignored;
  // This must precede the removal, since Windows does not delete a process's current directory.
  fs::current_path(previous_directory_, ignored);
  remove_tree(path_);
}

void ScratchFolder::write(std::string_view name, std::string_view bytes) const {
  std::ofstream file(fs::path(path_) / name, std::ios::binary | std::ios::trunc);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!file.flush()) ADD_FAILURE() << "cannot write " << name;
}

}  // namespace cid::testing
