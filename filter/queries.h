#pragma once

#include <optional>
#include <string_view>

namespace cid {

// What the filter answers when its whole command tail, after leading blanks, asks about the
// filter itself: "--help", "-h" and "/?" give the usage, "--version" and "-V" the version. Any
// other tail gives nothing: it is the job's.
std::optional<std::string_view> answer_to_query(std::string_view command_tail) noexcept;

}  // namespace cid
