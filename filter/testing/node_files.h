#pragma once

#include <string>

namespace cid::testing {

// A node's batch file as the answering software leaves it, with a second line that only the backup
// keeps; the one line the filter makes of it; and the backup of the session before.
inline const std::string previous_batch =
    "CALL NODE 1 _DATE_=1222 _NMBR_= 5551234 _NAME_= SMITH\r\nBBS.EXE /N1\r\n";
inline const std::string rewritten = "CALL NODE 1 5551234 \r\n";
inline const std::string old_backup = "OLD _DATE_=1221 _NMBR_= 999 _Z_=1\r\n";

}  // namespace cid::testing
