#pragma once

#include <cstddef>
#include <span>
#include <string_view>

#include "explain/explanation.h"
#include "explain/failure_log.h"
#include "explain/node_process_host.h"
#include "explain/reason_watch.h"
#include "explain/step_journal.h"
#include "platform/overlay/overlay_platform.h"
#include "platform/platform.h"

namespace cid::explain {

// A file's whole content, held in memory of its own; or no file.
class FileContent {
 public:
  FileContent() noexcept = default;
  FileContent(const FileContent&) = delete;
  FileContent& operator=(const FileContent&) = delete;
  ~FileContent() { delete[] bytes_; }

  // Reads the regular file `name` whole; no file when there is none, it cannot be read or memory
  // gives no room.
  void read(Platform& platform, std::string_view name) noexcept;
  bool present() const noexcept { return present_; }
  std::string_view bytes() const noexcept { return {bytes_, size_}; }

 private:
  char* bytes_ = nullptr;
  std::size_t size_ = 0;
  bool present_ = false;
};

// One node file of the dry run: its name as the filter makes it, and its content before and after.
struct NodeFile {
  OverlayName name;
  FileContent before;
  FileContent after;
};

// The filter's next run in a node folder, made without changing the folder: the job's own
// statements 0 to 40 over a copy-on-write view of the platform, with the process the host gives.
class DryRun {
 public:
  // `below` reads the real folder; the run's platform lies on top of it.
  DryRun(Platform& below, NodeProcessHost& host) noexcept
      : overlay_(below, &journal_),
        watch_(overlay_),
        call_log_(journal_),
        host_(host),
        log_(watch_) {}
  DryRun(const DryRun&) = delete;
  DryRun& operator=(const DryRun&) = delete;

  void run() noexcept;

  const NodeFile& batch_file() const noexcept { return batch_file_; }
  const NodeFile& backup() const noexcept { return backup_; }
  std::span<const OverlayStep> steps() const noexcept { return journal_.steps(); }
  bool steps_lost() const noexcept { return journal_.steps_lost(); }
  std::span<const StatementFailure> failed() const noexcept { return log_.failures(); }
  // For each failed statement, the system's error number of the call that failed it, or 0.
  std::span<const int> system_errors() const noexcept { return log_.system_errors(); }
  std::string_view fatal_message() const noexcept { return log_.fatal_message(); }
  // What the filter would print on standard output: its answer to a query.
  std::string_view filter_output() const noexcept { return host_.standard_output(); }
  // The node suffix the run's files are named by ("" for the single node's names), unless it was
  // too long to be kept.
  std::string_view node_suffix() const noexcept { return node_suffix_.view(); }
  bool node_suffix_known() const noexcept { return node_suffix_known_; }
  // Whether the run made a new batch file.
  bool made_batch_file() const noexcept;
  // The rewrite of the line that a run which made a new batch file read from the backup, read
  // once more after the run; an empty explanation for any other run.
  const Explanation& caller_line() const noexcept { return caller_line_; }

 private:
  void name_node_files() noexcept;

  StepJournal journal_;  // before the view, which tells it each change
  OverlayPlatform overlay_;
  ReasonWatch watch_;  // the platform the filter runs on: the view, watched
  JournalAppendSink call_log_;
  NodeProcessHost& host_;
  FailureLog log_;
  NodeFile batch_file_;
  NodeFile backup_;
  OverlayName node_suffix_;
  bool node_suffix_known_ = false;
  Explanation caller_line_;
};

}  // namespace cid::explain
