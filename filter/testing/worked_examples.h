#pragma once

#include <string>
#include <string_view>

#include "runtime/integer.h"

namespace cid::testing {

// Rows are written with a middle dot for each blank, as operators write them down; this gives the
// bytes with the blanks.
inline std::string blanks(std::string_view text) {
  const std::string_view dot = "\xC2\xB7";
  std::string plain;
  for (std::size_t at = 0; at < text.size();) {
    if (text.substr(at, dot.size()) == dot) {
      plain.push_back(' ');
      at += dot.size();
    } else {
      plain.push_back(text[at++]);
    }
  }
  return plain;
}

// The worked examples of the caller-line rewrite: what statements 13 to 36 leave in each field.
struct WorkedExample {
  const char* caller_line;
  Integer date_pos;
  const char* line_prefix;
  Integer number_pos;
  Integer number_end;
  const char* caller_tag;
  const char* output_line;
  int failed_statement = 0;  // the statement that fails, with error 5; 0 for none
};

// Positions are in caller_fields except date_pos; a variable the run does not set keeps "" or 0.
inline const WorkedExample worked_examples[] = {
    {"RUN·_DATE_=0612·_NMBR_=·246·_Z_=9", 5, "RUN·", 13, 25, "246·", "RUN·246·"},
    {"RUN·_DATE_=0612·_NMBR_=246·_Z_=9", 5, "RUN·", 13, 24, "46·", "RUN·46·"},
    {"RUN·_DATE_=0612·_NMBR_=·246", 5, "RUN·", 13, 24, "246", "RUN·246"},
    {"RUN·_DATE_=0612·_NMBR_=·P·_Z_=9", 5, "RUN·", 13, 23, "·PRIVATE", "RUN·PRIVATE"},
    {"RUN·_DATE_=0612·_NMBR_=P·_Z_=9", 5, "RUN·", 13, 22, "", "RUN·"},
    {"RUN·_DATE_=0612·_NMBR_=·O·_Z_=9", 5, "RUN·", 13, 23, "·OUT_OF_AREA", "RUN·OUT_OF_AREA"},
    {"RUN·_DATE_=0612·_NMBR_=·p·_Z_=9", 5, "RUN·", 13, 23, "p·", "RUN·p·"},
    {"RUN·_DATE_=0612·_Z_=9", 5, "RUN·", 0, 13, "0612·", "RUN·0612·"},
    {"RUN·_DATE_=0612", 5, "RUN·", 0, 12, "0612", "RUN·0612"},
    {"RUN·_DATE_=0612·_NMBR_=", 5, "RUN·", 13, 20, "", "RUN·", 23},
    {"RUN·_DATE_=0612·_NMBR_=X", 5, "RUN·", 13, 21, "", "RUN·"},
    {"_DATE_=0612·_NMBR_=·246", 1, "", 13, 24, "246", "246"},
    {"__DATE_=0612·_NMBR_=·246", 2, "_", 12, 23, "246", "_246"},
    {"__DATE_=0612", 2, "_", 0, 11, "612", "_612"},
    {"RUN·ANONYMOUS·_DATE_=0612·_NMBR_=·ANONYMOUS", 13, "RUN·PRIVATE·", 13, 28, "·PRIVATE",
     "RUN·PRIVATE·PRIVATE"},
    {"RUN··/X···_DATE_=0612·_NMBR_=·246", 11, "RUN··/X···", 13, 24, "246", "RUN·/X··246"},
    {"RUN·N/A·N/A", 0, "", 0, 0, "·PRIVATE", "RUN·PRIVATE"},
    {"RUN·N/A··X·N/A", 0, "", 0, 0, "·PRIVATE", "RUN·X·PRIVATE"},
    {"RUN·ANONYMOUS", 0, "", 0, 0, "·PRIVATE", "RUN·PRIVATE·PRIVATE"},
    {"", 0, "", 0, 0, "·PRIVATE", "·PRIVATE"},
    {"RUN·_NMBR_=·246·_DATE_=0612", 17, "RUN·_NMBR_=·246·", 0, 12, "0612", "RUN·_NMBR_=·246·0612"},
};

}  // namespace cid::testing
