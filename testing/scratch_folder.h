#pragma once

#include <string>
#include <string_view>

namespace cid::testing {

// A fresh empty folder made for one test and removed with everything in it afterwards. While it
// lives it is the current directory; the previous one is restored at the end.
class ScratchFolder {
 public:
  ScratchFolder();
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  const std::string& path() const noexcept { return path_; }

  // Helpers on names relative to the folder.
  void write(std::string_view name, std::string_view bytes) const;
  std::string read(std::string_view name) const;
  bool exists(std::string_view name) const;
  // Every entry of the folder, sorted, as "name" or "name/" for a folder, each followed by "\n",
  // for before/after checks.
  std::string listing() const;

 private:
  std::string path_;
  std::string previous_directory_;
};

}  // namespace cid::testing
