#pragma once

#include "support/integer.h"
#include "support/statement_runner.h"
#include "support/text.h"

namespace cid {

class TextFiles;
class ProcessHost;

// The program variables. Texts start empty and integers at 0; each keeps the value of its last
// successful assignment.
struct ProgramVariables {
  Text node_suffix;    // value of TASK, or ""
  Text command_tail;   // the command tail, upper-cased
  Text backup_name;    // "DIZUR" + node_suffix + ".BAK"
  Text batch_name;     // "DIZUR" + node_suffix + ".BAT"
  Integer batch_rotated = 0;  // -1 once the batch file has become the backup
  Text caller_line;    // first line of the backup; input of the rewrite
  Integer date_pos = 0;     // position of the first "_DATE_=" in caller_line; 0 = absent
  Text line_prefix;         // caller_line in front of that "_DATE_="
  Text caller_fields;       // caller_line without its leading copies of line_prefix
  Integer number_pos = 0;   // position of the first "_NMBR_=" in caller_fields; 0 = absent
  Integer number_end = 0;   // position of the "_" that ends the tag, or length + 1
  Text line_head;           // text kept in front of the tag
  Text caller_tag;          // the caller's number, " PRIVATE" or " OUT_OF_AREA"
  Text output_line;         // the line of the new batch file
};

// What the statements work on: the variables and the services the job's file and process
// statements call. The rewrite needs only the variables.
struct Job {
  ProgramVariables variables;
  Runner* runner = nullptr;
  TextFiles* files = nullptr;
  ProcessHost* host = nullptr;
};

using JobStatement = Statement<Job>;

}  // namespace cid
