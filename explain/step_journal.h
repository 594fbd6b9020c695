#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "platform/append_sink.h"
#include "platform/overlay/overlay_platform.h"

namespace cid::explain {

// One change the dry run made, kept for the report.
struct OverlayStep {
  using Kind = OverlayChange::Kind;
  Kind kind = Kind::create_file;
  OverlayName name;          // the entry, in the spelling it has
  OverlayName new_name;      // rename: the spelling the entry gets
  std::uint64_t offset = 0;  // write: where the bytes go; truncate: the new size
  char* bytes = nullptr;     // write and append: the bytes, held by the journal
  std::size_t length = 0;
  std::string_view written() const noexcept { return {bytes, length}; }
};

// The call log of a dry run: each record is told to the journal as an append, and is never
// refused; nothing is appended anywhere.
class JournalAppendSink final : public AppendSink {
 public:
  explicit JournalAppendSink(OverlayJournal& journal) noexcept : journal_(journal) {}
  [[nodiscard]] bool append_whole(std::string_view name,
                                  std::string_view record) noexcept override {
    journal_.note({.kind = OverlayChange::Kind::append, .name = name, .bytes = record});
    return true;
  }

 private:
  OverlayJournal& journal_;
};

// The dry run's changes in the order the view made them. Past `max_steps` the later ones are not
// kept, and steps_lost() says so; bytes that memory gives no room for are left out of their step.
class StepJournal final : public OverlayJournal {
 public:
  static constexpr std::size_t max_steps = 32;

  StepJournal() noexcept = default;
  StepJournal(const StepJournal&) = delete;
  StepJournal& operator=(const StepJournal&) = delete;
  ~StepJournal();

  void note(const OverlayChange& change) noexcept override;

  std::span<const OverlayStep> steps() const noexcept { return {steps_.data(), count_}; }
  bool steps_lost() const noexcept { return lost_; }

 private:
  std::array<OverlayStep, max_steps> steps_{};
  std::size_t count_ = 0;
  bool lost_ = false;
};

}  // namespace cid::explain
