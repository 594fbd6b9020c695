// Reads back the version resource of both programs, as Windows' file properties show it.
#include <gtest/gtest.h>

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <string>
#include <vector>

#include "filter/program_notice.h"

namespace cid {
namespace {

class VersionResource {
 public:
  explicit VersionResource(const char* program) {
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeA(program, &ignored);
    if (size == 0) return;
    data_.resize(size);
    if (!GetFileVersionInfoA(program, 0, size, data_.data())) data_.clear();
  }

  bool found() const { return !data_.empty(); }

  // A text of the US English table, or "" when it has none of that name.
  std::string text(const char* name) const {
    const std::string path = std::string("\\StringFileInfo\\040904B0\\") + name;
    char* value = nullptr;
    UINT length = 0;
    if (!VerQueryValueA(data_.data(), path.c_str(), reinterpret_cast<void**>(&value), &length)) {
      return "";
    }
    return value;
  }

  // The numeric file version as "major.minor.patch.build".
  std::string file_version() const {
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    if (!VerQueryValueA(data_.data(), "\\", reinterpret_cast<void**>(&fixed), &length)) return "";
    return std::to_string(HIWORD(fixed->dwFileVersionMS)) + "." +
           std::to_string(LOWORD(fixed->dwFileVersionMS)) + "." +
           std::to_string(HIWORD(fixed->dwFileVersionLS)) + "." +
           std::to_string(LOWORD(fixed->dwFileVersionLS));
  }

 private:
  std::vector<char> data_;
};

TEST(VersionResource, BothProgramsCarryTheirNameVersionAndCopyright) {
  const struct {
    const char* path;
    const char* name;
  } programs[] = {{CIDFILTER_EXECUTABLE, "cidfilter"},
                  {CIDFILTER_EXPLAIN_EXECUTABLE, "cidfilter-explain"}};
  for (const auto& program : programs) {
    SCOPED_TRACE(program.name);
    const VersionResource resource(program.path);
    ASSERT_TRUE(resource.found()) << "no version resource in " << program.path;
    EXPECT_EQ(resource.text("FileVersion"), CIDFILTER_VERSION);
    EXPECT_EQ(resource.text("ProductVersion"), CIDFILTER_VERSION);
    EXPECT_EQ(resource.file_version(), CIDFILTER_VERSION ".0");
    EXPECT_EQ(resource.text("ProductName"), "cidfilter");
    EXPECT_EQ(resource.text("OriginalFilename"), std::string(program.name) + ".exe");
    EXPECT_EQ(resource.text("LegalCopyright"), CIDFILTER_COPYRIGHT);
    EXPECT_NE(resource.text("FileDescription"), "");
  }
}

}  // namespace
}  // namespace cid
