#include "platform/append_sink_system.h"
#include "platform/dos/append_sink.h"

namespace cid {

bool SystemAppendSink::append_whole(std::string_view name, std::string_view record) noexcept {
  return dos::append_record(dos::machine(), name, record);
}

}  // namespace cid
