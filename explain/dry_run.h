#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "explain/explanation.h"
#include "explain/failure_log.h"
#include "explain/node_process_host.h"
#include "explain/reason_watch.h"
#include "explain/step_journal.h"
#include "platform/node_turn.h"
#include "platform/overlay/overlay_platform.h"
#include "platform/overlay/snapshot_platform.h"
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

// What a dry run reads the node folder through: a platform made afresh for each look at the
// folder, so that nothing one attempt resolved answers for the next, and the clock its waits run
// by.
class FolderReading {
 public:
  // The platform of the next attempt, good until the next call; the one given before is gone.
  virtual Platform& fresh_platform() noexcept = 0;
  virtual std::int64_t now_ms() noexcept = 0;
  virtual void pause_ms(std::int64_t milliseconds) noexcept = 0;

 protected:
  ~FolderReading() = default;
};

// Why a dry run showed nothing.
enum class Unsettled {
  none,
  turn_held,       // the node's lock stood, and changed, for as long as a run waits for its turn
  files_changing,  // the node's files changed between the looks of every attempt
  too_large,       // a node's file is longer than the dry run holds
  no_memory,       // memory gave no room to hold a node's file
};

// The filter's next run in a node folder, made without changing the folder: the job's own
// statements 0 to 40 over a copy-on-write view of the node's files as one read took them whole,
// with the process the host gives. No run of the node may be half done when the files are read:
// the dry run waits while the node's lock stands, as long as a run would wait for its turn, and
// reads once the lock is gone or stale; it looks at the lock and the two files before the read and
// again after the run, and reads again when anything changed meanwhile.
class DryRun {
 public:
  DryRun(FolderReading& reading, NodeProcessHost& host, const TurnTimes& times) noexcept
      : reading_(reading), host_(host), times_(times) {}
  DryRun(const DryRun&) = delete;
  DryRun& operator=(const DryRun&) = delete;

  // False when no attempt read the folder settled within the wait; unsettled() says why.
  bool run() noexcept;
  Unsettled unsettled() const noexcept { return unsettled_; }
  // The name unsettled() is about: the lock's, or the file's.
  std::string_view unsettled_name() const noexcept { return unsettled_name_.view(); }

  // What the run showed, once run() gave true.
  const NodeFile& batch_file() const noexcept { return simulation_->batch_file; }
  const NodeFile& backup() const noexcept { return simulation_->backup; }
  std::span<const OverlayStep> steps() const noexcept { return simulation_->journal.steps(); }
  bool steps_lost() const noexcept { return simulation_->journal.steps_lost(); }
  std::span<const StatementFailure> failed() const noexcept { return simulation_->log.failures(); }
  // For each failed statement, the system's error number of the call that failed it, or 0.
  std::span<const int> system_errors() const noexcept { return simulation_->log.system_errors(); }
  std::string_view fatal_message() const noexcept { return simulation_->log.fatal_message(); }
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
  const Explanation& caller_line() const noexcept { return simulation_->caller_line; }

 private:
  // One attempt's run over the files as it read them.
  struct Simulation {
    explicit Simulation(Platform& below) noexcept
        : snapshot(below),
          overlay(snapshot, &journal),
          watch(overlay),
          call_log(journal),
          log(watch) {}
    SnapshotPlatform snapshot;
    StepJournal journal;  // before the view, which tells it each change
    OverlayPlatform overlay;
    ReasonWatch watch;  // the platform the filter runs on: the view, watched
    JournalAppendSink call_log;
    FailureLog log;
    NodeFile batch_file;
    NodeFile backup;
    Explanation caller_line;
  };
  // What one look at the node saw of a name: what the look met, and the entry.
  struct Seen {
    OsCode code = OsCode::success;
    EntryLook look;
    friend bool operator==(const Seen&, const Seen&) = default;
  };
  struct NodeSeen {
    Seen batch_file;
    Seen backup;
    Seen lock;
    friend bool operator==(const NodeSeen&, const NodeSeen&) = default;
  };

  void name_node_files(Platform& platform) noexcept;
  Seen look_at(Platform& platform, std::string_view name) const noexcept;
  bool lock_stands(const Seen& lock) const noexcept;
  // Reads the node's files and runs the filter over them; false, with unsettled_, when a file
  // cannot be held.
  bool simulate(Platform& platform) noexcept;
  bool hold(std::string_view name) noexcept;

  FolderReading& reading_;
  NodeProcessHost& host_;
  TurnTimes times_;
  OverlayName batch_name_;
  OverlayName backup_name_;
  OverlayName lock_name_;  // empty when the names are none the filter touches
  std::optional<Simulation> simulation_;
  Unsettled unsettled_ = Unsettled::none;
  OverlayName unsettled_name_;
  OverlayName node_suffix_;
  bool node_suffix_known_ = false;
};

}  // namespace cid::explain
