#pragma once

#include "runtime/integer.h"
#include "runtime/string_storage.h"
#include "runtime/text.h"

namespace cid {

class Runner;
class TextFiles;
class ProcessHost;

// The program variables. Texts start empty and integers at 0; each keeps the value of its last
// successful assignment.
struct ProgramVariables {
  Text node_suffix;            // value of TASK, or ""
  bool suffix_lost = false;    // TASK is set, but too long to be held
  Text command_tail;           // the command tail, upper-cased
  Text backup_name;            // "DIZUR" + node_suffix + ".BAK"
  Text batch_name;             // "DIZUR" + node_suffix + ".BAT"
  bool batch_rotated = false;  // whether the batch file has become the backup
  Text caller_line;            // first line of the backup; input of the rewrite
  Integer date_pos = 0;        // position of the first "_DATE_=" in caller_line; 0 = absent
  Text line_prefix;            // caller_line in front of that "_DATE_="
  Text caller_fields;          // caller_line without its leading copies of line_prefix
  Integer number_pos = 0;      // position of the first "_NMBR_=" in caller_fields; 0 = absent
  Integer number_end = 0;      // position of the "_" that ends the tag, or length + 1
  Text line_head;              // text kept in front of the tag
  Text caller_tag;             // the caller's number, " PRIVATE" or " OUT_OF_AREA"
  Text withheld_number;        // a number that statement 23 did not pass on; empty when none
  Text output_line;            // the line of the new batch file
};

// What the caller-line rewrite works on: the variables, and the storage their texts live in.
struct Program {
  StringStorage& storage;
  ProgramVariables variables{};
};

// What the job's other statements work on besides: the runner, the files and the process.
struct Job {
  Program& program;
  Runner& runner;
  TextFiles& files;
  ProcessHost& host;
};

}  // namespace cid
