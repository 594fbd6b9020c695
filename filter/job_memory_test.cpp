// A run under exhausted memory: text storage refused at each request in turn or held to a few
// blocks, and no allocation that could throw anywhere in a run.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "filter/filter_run.h"
#include "filter/testing/node_files.h"
#include "filter/testing/run_in_memory.h"
#include "platform/forwarding_platform.h"
#include "testing/test_memory.h"

namespace {

// Throwing allocations made while a run is watched. The test binary's allocator is replaced so
// that it can count them; the nothrow forms, which a run may use, are left uncounted.
bool watching_run = false;
// A plain counter, not an atomic one, so a watched run has to stay on one thread.
std::size_t throwing_allocations = 0;

// malloc(0) may return null, which the callers would take for exhausted memory, so an empty
// request asks for one byte. Null here means failure: the throwing form turns it into bad_alloc
// and the nothrow form hands it on.
void* allocate(std::size_t size) noexcept { return std::malloc(size == 0 ? 1 : size); }

}  // namespace

void* operator new(std::size_t size) {
  // Counted before the allocation, so that a request that then fails counts too.
  if (watching_run) ++throwing_allocations;
  if (void* block = allocate(size)) return block;
  throw std::bad_alloc();
}
// Goes through the single form, so an array allocation is counted exactly once.
void* operator new[](std::size_t size) { return operator new(size); }
// Replaced as well because the library's own nothrow form calls the throwing one, which would
// count allocations that a run may make.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return allocate(size); }
// Blocks come from malloc, so all the delete forms have to end in free, which accepts null.
void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }
// Called when a constructor throws after a nothrow new.
void operator delete(void* block, const std::nothrow_t&) noexcept { std::free(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { std::free(block); }

namespace cid {
namespace {

using testing::MemoryPlatform;
using testing::old_backup;
using testing::previous_batch;

// The run is watched only outside the test doubles, whose own bookkeeping may allocate.
template <class Call>
auto unwatched(Call call) {
  // The earlier value is put back, not simply true: calls made outside a run stay unwatched, and
  // one double's method may call another without switching the watch on too soon.
  const bool was_watching = watching_run;
  watching_run = false;
  const auto result = call();
  watching_run = was_watching;
  return result;
}

// The medium's own calls, unwatched.
class UnwatchedMedium final : public ForwardingPlatform {
 public:
  UnwatchedMedium() : ForwardingPlatform(medium) {}
  MemoryPlatform medium;

 protected:
  OsOutcome pass_on(const PendingCall& pending) override {
    return unwatched([&] { return pending.make(); });
  }
};

// Just the two writing methods are wrapped. The others are inherited unchanged, so a throwing
// allocation made in them during a run is counted.
class UnwatchedHost final : public testing::TestProcessHost {
 public:
  using TestProcessHost::TestProcessHost;
  void write_display(std::string_view message) noexcept override {
    unwatched([&] {
      TestProcessHost::write_display(message);
      return 0;
    });
  }
  void write_standard_output(std::string_view bytes) noexcept override {
    unwatched([&] {
      TestProcessHost::write_standard_output(bytes);
      return 0;
    });
  }
};

// The test's own log in memory, whose allocations are not the run's.
class UnwatchedCallLog final : public testing::MemoryAppendSink {
 public:
  bool append_whole(std::string_view name, std::string_view record) noexcept override {
    return unwatched([&] { return MemoryAppendSink::append_whole(name, record); });
  }
};

// The log is on so that its texts and allocations are tested along with those of the statements.
const std::vector<std::string> logging = {"TASK=1", "CIDFILTER_LOG=calls.log"};

struct Node {
  const char* situation;
  bool with_backup;
};
// The allocation test takes the first entry for its runs with files, so the order matters.
const Node nodes[] = {{"batch file and backup", true}, {"batch file alone", false}};

// Needs a new medium: it adds files but does not remove a backup left from before.
void set_up(MemoryPlatform& medium, const Node& node) {
  medium.write("DIZUR1.BAT", previous_batch);
  if (node.with_backup) medium.write("DIZUR1.BAK", old_backup);
}

// What every run under refused memory must show.
void expect_sound_end(const testing::MemoryRun& run, const MemoryPlatform& medium,
                      const StringStorage& storage) {
  EXPECT_EQ(run.exit_status, 0);
  // The sum is empty only when both are. An empty display also means that no run came to a fatal
  // end.
  EXPECT_EQ(run.display + run.standard_output, "");
  // All texts must have been given back even when a refusal cut the work short.
  EXPECT_EQ(storage.live_texts(), 0u);
  EXPECT_EQ(medium.open_handles(), 0u);
  EXPECT_TRUE(testing::keeps_whole(medium, previous_batch)) << testing::files_of(medium);
}

TEST(JobMemory, EndsSoundlyWhicheverStorageRequestIsRefused) {
  for (const Node& node : nodes) {
    std::uint64_t requests_of_a_clean_run = 0;
    {
      MemoryPlatform medium;
      set_up(medium, node);
      testing::TestMemory memory;
      StringStorage storage(memory);
      run_in_memory(medium, logging, "", &storage);
      requests_of_a_clean_run = memory.requests();
    }
    ASSERT_GT(requests_of_a_clean_run, 10u);
    for (const bool every_later_one : {false, true}) {
      for (std::uint64_t k = 1; k <= requests_of_a_clean_run; ++k) {
        SCOPED_TRACE(std::string(node.situation) + ", request " + std::to_string(k) +
                     (every_later_one ? " and every later one" : "") + " refused");
        MemoryPlatform medium;
        set_up(medium, node);
        testing::TestMemory memory;
        StringStorage storage(memory);
        memory.fail_request(k, every_later_one);
        testing::MemoryAppendSink call_log;
        const testing::MemoryRun run = run_in_memory(medium, call_log, logging, "", &storage);
        expect_sound_end(run, medium, storage);
        // The refused request was a statement's, or the call log's, which is then left out.
        EXPECT_TRUE(!run.failures.empty() || !call_log.read("calls.log")) << medium.listing();
      }
    }
  }
}

TEST(JobMemory, EndsSoundlyWithAFewBlocksOfMemory) {
  for (const Node& node : nodes) {
    bool whole_run = false;
    for (std::size_t blocks = 0; !whole_run && blocks < 16; ++blocks) {
      SCOPED_TRACE(std::string(node.situation) + ", " + std::to_string(blocks) + " blocks");
      MemoryPlatform medium;
      set_up(medium, node);
      testing::TestMemory memory(blocks);
      StringStorage storage(memory);
      testing::MemoryAppendSink call_log;
      const testing::MemoryRun run = run_in_memory(medium, call_log, logging, "", &storage);
      expect_sound_end(run, medium, storage);
      whole_run = medium.read("DIZUR1.BAT") == testing::rewritten && call_log.read("calls.log");
    }
    EXPECT_TRUE(whole_run) << "no number of blocks gave a whole run";
  }
}

TEST(JobMemory, NeverAllocatesWithAThrowingNew) {
  const struct {
    const char* run;
    const char* tail;
    bool with_files;
  } runs[] = {{"steady", "", true}, {"first", "", false}, {"help", "--help", true}};
  for (const auto& each : runs) {
    SCOPED_TRACE(each.run);
    UnwatchedMedium unwatched_medium;
    MemoryPlatform& medium = unwatched_medium.medium;
    if (each.with_files) set_up(medium, nodes[0]);
    UnwatchedHost host(logging, each.tail);
    UnwatchedCallLog call_log;
    throwing_allocations = 0;
    watching_run = true;
    run_filter(host, unwatched_medium, call_log);
    watching_run = false;
    EXPECT_EQ(throwing_allocations, 0u);
    EXPECT_EQ(call_log.read("calls.log").has_value(), *each.tail == '\0');
  }
}

}  // namespace
}  // namespace cid
