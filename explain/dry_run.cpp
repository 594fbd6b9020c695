#include "explain/dry_run.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "filter/filter_run.h"
#include "filter/job_statements.h"
#include "platform/node_turn.h"
#include "runtime/byte_views.h"
#include "runtime/name_pattern.h"
#include "runtime/text_files.h"

namespace cid::explain {

namespace {

constexpr std::size_t read_chunk = 4096;

// The names the job deletes, renames, opens or makes: a name that holds "*" or "?" or a ".."
// folder, or is too long to be taken whole, names no file the filter opens.
bool names_a_node_file(const Platform& platform, std::string_view name) noexcept {
  return !name.empty() && !has_wildcards(name) && name.size() <= TextFiles::longest_open_name &&
         !has_parent_folder(platform, name);
}

}  // namespace

void FileContent::read(Platform& platform, std::string_view name) noexcept {
  delete[] bytes_;
  bytes_ = nullptr;
  size_ = 0;
  present_ = false;
  if (!names_a_node_file(platform, name)) return;
  FileHandle handle = 0;
  if (platform.open_file(name, AccessMode::read_only, handle) != os_code::success) return;
  std::size_t capacity = 0;
  bool whole = true;
  for (;;) {
    if (size_ + read_chunk > capacity) {
      const std::size_t grown = std::max(capacity * 2, read_chunk * 2);
      char* const larger = new (std::nothrow) char[grown];
      if (larger == nullptr) {
        whole = false;
        break;
      }
      if (size_ > 0) std::memcpy(larger, bytes_, size_);
      delete[] bytes_;
      bytes_ = larger;
      capacity = grown;
    }
    std::size_t transferred = 0;
    if (platform.read_file(handle, std::span<char>(bytes_ + size_, read_chunk), transferred) !=
        os_code::success) {
      whole = false;
      break;
    }
    if (transferred == 0) break;
    size_ += transferred;
  }
  static_cast<void>(platform.close_file(handle));
  present_ = whole;
}

void DryRun::name_node_files(Platform& platform) noexcept {
  ProgramMemory memory;
  StringStorage storage(memory);
  TextFiles files(platform, storage);
  FailureLog ignored;  // the run itself meets these failures again and notes them
  Runner runner(ignored);
  Program program{storage};
  Job job{program, runner, files, host_};
  // From statement 1 on: statement 0 would answer a query.
  run_statements<Job>(file_naming_statements, job, runner);
  batch_name_.assign(program.variables.batch_name);
  backup_name_.assign(program.variables.backup_name);
  node_suffix_known_ =
      !program.variables.suffix_lost && node_suffix_.assign(program.variables.node_suffix);
  // The turn of the node's names is the lock of their base, in their folder.
  lock_name_ = OverlayName{};
  const std::string_view batch_name = batch_name_.view();
  if (!names_a_node_file(platform, batch_name)) return;
  const std::size_t leaf_at = platform.last_part_start(batch_name);
  LockName lock_leaf{};
  std::size_t lock_leaf_length = 0;
  if (!lock_name_for(bytes_from(batch_name, leaf_at), lock_leaf, lock_leaf_length) ||
      leaf_at + lock_leaf_length > OverlayName::longest) {
    return;
  }
  lock_name_.length = copy_bytes(first_bytes(batch_name, leaf_at), lock_name_.bytes.data());
  lock_name_.length += copy_bytes(std::string_view(lock_leaf.data(), lock_leaf_length),
                                  lock_name_.bytes.data() + lock_name_.length);
}

DryRun::Seen DryRun::look_at(Platform& platform, std::string_view name) const noexcept {
  Seen seen{.code = os_code::file_not_found, .look = {}};
  if (!names_a_node_file(platform, name)) return seen;
  seen.code = platform.look_at(name, seen.look).code();
  return seen;
}

bool DryRun::lock_stands(const Seen& lock) const noexcept {
  return lock.code != os_code::file_not_found && lock.code != os_code::path_not_found;
}

bool DryRun::hold(std::string_view name) noexcept {
  if (!names_a_node_file(simulation_->snapshot, name)) return true;
  const SnapshotPlatform::Taken taken = simulation_->snapshot.take(name);
  if (taken == SnapshotPlatform::Taken::held) return true;
  unsettled_ =
      taken == SnapshotPlatform::Taken::too_large ? Unsettled::too_large : Unsettled::no_memory;
  unsettled_name_.assign(name);
  return false;
}

bool DryRun::simulate(Platform& platform) noexcept {
  simulation_.emplace(platform);
  host_.forget_output();
  Simulation& run = *simulation_;
  run.batch_file.name = batch_name_;
  run.backup.name = backup_name_;
  if (!hold(batch_name_.view()) || !hold(backup_name_.view())) return false;
  run.batch_file.before.read(run.overlay, batch_name_.view());
  run.backup.before.read(run.overlay, backup_name_.view());
  static_cast<void>(run_filter(host_, run.watch, run.call_log, &run.log));
  run.batch_file.after.read(run.overlay, batch_name_.view());
  run.backup.after.read(run.overlay, backup_name_.view());
  // A run that makes the batch file has read the backup and left it as it read it, so reading it
  // again gives the line the run rewrote.
  if (made_batch_file()) {
    run.caller_line.explain_batch_file(run.overlay, host_, backup_name_.view());
  }
  return true;
}

// The looks come in the order that leaves no run unseen: the files, then the lock, before the
// read; the lock, then the files, after the run. A run that changed the files between the looks
// at them either held its turn at one look at the lock, or was made whole between the two and
// changed what the looks at the files see.
bool DryRun::run() noexcept {
  const std::int64_t start = reading_.now_ms();
  std::int64_t pause = times_.first_pause_ms;
  std::optional<Seen> standing_lock;
  std::int64_t lock_since = 0;
  for (bool first = true;; first = false) {
    simulation_.reset();  // before the platform it reads goes
    Platform& platform = reading_.fresh_platform();
    if (first) name_node_files(platform);
    // Names that no run touches need no turn, and nothing is read under them.
    if (lock_name_.length == 0) return simulate(platform);
    NodeSeen before;
    before.batch_file = look_at(platform, batch_name_.view());
    before.backup = look_at(platform, backup_name_.view());
    before.lock = look_at(platform, lock_name_.view());
    bool quiet = !lock_stands(before.lock);
    if (!quiet) {
      const std::int64_t now = reading_.now_ms();
      if (standing_lock != before.lock) {
        standing_lock = before.lock;
        lock_since = now;
      }
      // A lock that stands unchanged so long was left by a run that was killed or stopped: the
      // next run takes its turn over and meets the files as they are.
      quiet = now - lock_since >= times_.stale_after_ms;
    }
    unsettled_ = quiet ? Unsettled::files_changing : Unsettled::turn_held;
    unsettled_name_ = quiet ? batch_name_ : lock_name_;
    if (quiet) {
      if (!simulate(platform)) return false;
      platform.end_turns();
      NodeSeen after;
      after.lock = look_at(platform, lock_name_.view());
      after.batch_file = look_at(platform, batch_name_.view());
      after.backup = look_at(platform, backup_name_.view());
      if (after == before) {
        unsettled_ = Unsettled::none;
        return true;
      }
    }
    if (reading_.now_ms() - start >= times_.wait_ms) return false;
    reading_.pause_ms(pause);
    pause = std::min(pause * 2, times_.longest_pause_ms);
  }
}

// Made anew, or an empty one written over beside a kept backup; one the run removed again, as it
// did not get its whole line, is none.
bool DryRun::made_batch_file() const noexcept {
  return simulation_->batch_file.after.present() &&
         std::any_of(steps().begin(), steps().end(), [&](const OverlayStep& step) {
           return (step.kind == OverlayStep::Kind::create_file ||
                   step.kind == OverlayStep::Kind::write_file) &&
                  same_name_ignoring_case(step.name.view(), simulation_->batch_file.name.view());
         });
}

}  // namespace cid::explain
