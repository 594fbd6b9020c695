#include "explain/system_reason.h"

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <cstring>
#endif

namespace cid::explain {

std::string system_reason(int system_error) {
  if (system_error == 0) return {};
#ifdef _WIN32
  char words[256];
  const DWORD length =
      ::FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                       static_cast<DWORD>(system_error), MAKELANGID(LANG_ENGLISH, SUBLANG_DEFAULT),
                       words, sizeof words, nullptr);
  std::string reason(words, length);
  // The system ends its words with a full stop and a line end, which a report's line has not.
  while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r' ||
                             reason.back() == '.' || reason.back() == ' ')) {
    reason.pop_back();
  }
  if (reason.empty()) reason = "system error " + std::to_string(system_error);
  return reason;
#else
  return std::strerror(system_error);
#endif
}

}  // namespace cid::explain
