#pragma once

#include <cstdint>
#include <optional>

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
  // The batch file held nothing (none, or 0 bytes) while a backup stood: an earlier run was
  // stopped after its rename, and the backup, which holds the last batch content, is kept.
  bool backup_kept = false;
  bool batch_empty = false;                 // the batch file was seen with 0 bytes
  std::optional<std::uint64_t> batch_size;  // the batch file's size, seen before its rename
  // The size of the backup that is read, when it is a file the run looked at: the batch file it
  // renamed there, or the backup it kept.
  std::optional<std::uint64_t> backup_size;
  bool backup_line_read = false;  // the backup's first line was read, or found not to be there
  bool batch_made = false;        // the run opened its new batch file
  bool line_written = false;      // the new batch file got the whole line
  Text caller_line;               // first line of the backup; input of the rewrite
  Integer date_pos = 0;           // position of the first "_DATE_=" in caller_line; 0 = absent
  Text line_prefix;               // caller_line in front of that "_DATE_="
  Text caller_fields;             // caller_line without its leading copies of line_prefix
  Integer number_pos = 0;         // position of the first "_NMBR_=" in caller_fields; 0 = absent
  Integer number_end = 0;         // position of the "_" that ends the tag, or length + 1
  Text line_head;                 // text kept in front of the tag
  Text caller_tag;                // the caller's number, " PRIVATE" or " OUT_OF_AREA"
  Text withheld_number;           // a number that statement 23 did not pass on; empty when none
  Text output_line;               // the line of the new batch file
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
