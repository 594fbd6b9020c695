#pragma once

#include <array>

#include "filter/job.h"

namespace cid::explain {

// The variables of the rewrite that the reports show, in the order they show them: each a text or
// a number of the program's variables.
struct RewriteField {
  const char* name;
  Text ProgramVariables::*text = nullptr;
  Integer ProgramVariables::*number = nullptr;
};

inline constexpr std::array<RewriteField, 9> rewrite_fields = {{
    {"caller_line", &ProgramVariables::caller_line},
    {"date_pos", nullptr, &ProgramVariables::date_pos},
    {"line_prefix", &ProgramVariables::line_prefix},
    {"caller_fields", &ProgramVariables::caller_fields},
    {"number_pos", nullptr, &ProgramVariables::number_pos},
    {"number_end", nullptr, &ProgramVariables::number_end},
    {"line_head", &ProgramVariables::line_head},
    {"caller_tag", &ProgramVariables::caller_tag},
    {"output_line", &ProgramVariables::output_line},
}};

}  // namespace cid::explain
