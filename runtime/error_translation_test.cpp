#include "runtime/error_translation.h"

#include <gtest/gtest.h>

#include <optional>

namespace cid {
namespace {

TEST(TranslateOsError, FollowsTheTableAndGives75AboveIt) {
  const struct {
    int code;
    int error_number;
  } table[] = {
      {0, 51},  {1, 75},  {2, 53},   {3, 76},  {4, 67},   {5, 75},   {6, 51},     {7, 241},
      {8, 7},   {9, 241}, {10, 241}, {11, 51}, {12, 51},  {13, 51},  {14, 68},    {15, 68},
      {16, 75}, {17, 74}, {18, 53},  {19, 70}, {20, 68},  {21, 71},  {22, 51},    {23, 72},
      {24, 51}, {25, 72}, {26, 72},  {27, 72}, {28, 27},  {29, 72},  {30, 72},    {31, 57},
      {32, 70}, {33, 70}, {34, 75},  {80, 75}, {255, 75}, {256, 75}, {65535, 75},
  };
  for (const auto& row : table) {
    EXPECT_EQ(translate_os_error(static_cast<OsCode>(row.code)), row.error_number)
        << "OS code " << row.code;
  }
}

TEST(TranslateDeviceError, FollowsTheTableAndGives51AboveIt) {
  const struct {
    DeviceCode code;
    int error_number;
  } table[] = {
      {0, 70}, {1, 68},  {2, 71},  {3, 51},  {4, 72},  {5, 51},  {6, 72},  {7, 72},  {8, 72},
      {9, 27}, {10, 72}, {11, 72}, {12, 57}, {13, 51}, {14, 51}, {15, 51}, {16, 51}, {255, 51},
  };
  for (const auto& row : table) {
    EXPECT_EQ(translate_device_error(row.code), row.error_number) << "device code " << +row.code;
  }
}

TEST(Translated, ADeviceErrorComesBeforeTheCallsOwnResult) {
  const struct {
    OsCode code;
    std::optional<DeviceCode> device_error;
    int error_number;
  } cases[] = {
      {os_code::success, std::nullopt, 0},
      {os_code::file_not_found, std::nullopt, 53},
      {os_code::sharing_violation, std::nullopt, 70},
      {OsCode{80}, std::nullopt, 75},
      {os_code::success, 0, 70},
      {os_code::file_not_found, 2, 71},
      {os_code::general_failure, 15, 51},
  };
  for (const auto& c : cases) {
    OsOutcome outcome(c.code);
    if (c.device_error) outcome.with_device_error(*c.device_error);
    EXPECT_EQ(translated(outcome).error_number(), c.error_number)
        << "OS code " << static_cast<int>(c.code);
  }
}

}  // namespace
}  // namespace cid
