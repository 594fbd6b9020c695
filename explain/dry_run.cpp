#include "explain/dry_run.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "filter/filter_run.h"
#include "filter/job_statements.h"
#include "runtime/name_pattern.h"
#include "runtime/text_files.h"

namespace cid::explain {

namespace {

constexpr std::size_t read_chunk = 4096;

}  // namespace

void FileContent::read(Platform& platform, std::string_view name) noexcept {
  delete[] bytes_;
  bytes_ = nullptr;
  size_ = 0;
  present_ = false;
  // A name that holds "*" or "?" or a ".." folder, or is too long to be taken whole, names no file
  // the filter opens.
  if (name.empty() || has_wildcards(name) || name.size() > TextFiles::longest_open_name ||
      has_parent_folder(platform, name)) {
    return;
  }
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

void DryRun::name_node_files() noexcept {
  ProgramMemory memory;
  StringStorage storage(memory);
  TextFiles files(overlay_, storage);
  FailureLog ignored;  // the run itself meets these failures again and notes them
  Runner runner(ignored);
  Program program{storage};
  Job job{program, runner, files, host_};
  // From statement 1 on: statement 0 would answer a query.
  run_statements<Job>(file_naming_statements, job, runner);
  batch_file_.name.assign(program.variables.batch_name);
  backup_.name.assign(program.variables.backup_name);
}

void DryRun::run() noexcept {
  name_node_files();
  batch_file_.before.read(overlay_, batch_file_.name.view());
  backup_.before.read(overlay_, backup_.name.view());
  static_cast<void>(run_filter(host_, overlay_, call_log_, &log_));
  batch_file_.after.read(overlay_, batch_file_.name.view());
  backup_.after.read(overlay_, backup_.name.view());
  // A run that makes the batch file has read the backup and left it as it read it, so reading it
  // again gives the line the run rewrote.
  if (made_batch_file()) caller_line_.explain_batch_file(overlay_, host_, backup_.name.view());
}

// Made anew, or an empty one written over beside a kept backup; one the run removed again, as it
// did not get its whole line, is none.
bool DryRun::made_batch_file() const noexcept {
  return batch_file_.after.present() &&
         std::any_of(steps().begin(), steps().end(), [&](const OverlayStep& step) {
           return (step.kind == OverlayStep::Kind::create_file ||
                   step.kind == OverlayStep::Kind::write_file) &&
                  same_name_ignoring_case(step.name.view(), batch_file_.name.view());
         });
}

}  // namespace cid::explain
