#include <gtest/gtest.h>

#include "testing/scratch_folder.h"
#include "testing/scratch_folder_removal.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>
#include <system_error>

namespace cid::testing {

namespace fs = std::filesystem;

namespace {

// A folder of a name no other run has taken, in the system's folder for temporary files.
std::string made_folder() {
  char temporary[MAX_PATH + 1];
  const DWORD length = ::GetTempPathA(sizeof temporary, temporary);
  if (length == 0 || length > MAX_PATH) throw std::runtime_error("no folder for temporary files");
  std::random_device seed;
  std::mt19937 random(seed() ^ ::GetCurrentProcessId());
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string path = std::string(temporary) + "cidfilter-" + std::to_string(random());
    if (::CreateDirectoryA(path.c_str(), nullptr)) return path;
    if (::GetLastError() != ERROR_ALREADY_EXISTS) break;
  }
  throw std::system_error(static_cast<int>(::GetLastError()), std::system_category(),
                          "cannot make a scratch folder");
}

}  // namespace

// A test may have made an entry read-only.
void make_removable(const fs::path& path) noexcept {
  ::SetFileAttributesA(path.string().c_str(), FILE_ATTRIBUTE_NORMAL);
}

ScratchFolder::ScratchFolder() {
  previous_directory_ = fs::current_path().string();
  path_ = made_folder();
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
