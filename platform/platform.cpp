#include "platform/platform.h"

namespace cid {

const char* call_name(PlatformCall call) noexcept {
  switch (call) {
    case PlatformCall::open_file:
      return "open_file";
    case PlatformCall::create_file:
      return "create_file";
    case PlatformCall::set_position:
      return "set_position";
    case PlatformCall::read_file:
      return "read_file";
    case PlatformCall::write_file:
      return "write_file";
    case PlatformCall::truncate_file:
      return "truncate_file";
    case PlatformCall::close_file:
      return "close_file";
    case PlatformCall::find_first:
      return "find_first";
    case PlatformCall::find_next:
      return "find_next";
    case PlatformCall::delete_file:
      return "delete_file";
    case PlatformCall::rename_file:
      return "rename_file";
    case PlatformCall::exists:
      return "exists";
    case PlatformCall::check_change:
      return "check_change";
    case PlatformCall::room_for:
      return "room_for";
    case PlatformCall::look_at:
      return "look_at";
    case PlatformCall::file_size:
      return "file_size";
  }
  return "unknown call";
}

}  // namespace cid
