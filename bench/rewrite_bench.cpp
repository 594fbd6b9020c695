// The primitives and the caller-line rewrite over lines from 1 KiB to the longest text: the cost
// grows linearly with the line, also for the lines that make the most replacements.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "filter/caller_line_rewrite.h"
#include "support/string_primitives.h"
#include "support/string_storage.h"
#include "support/process_host.h"

namespace cid {
namespace {

std::string repeated(const std::string& unit, std::size_t length) {
  std::string line;
  while (line.size() + unit.size() <= length) line += unit;
  return line;
}

void apply_sizes(benchmark::internal::Benchmark* b) {
  for (std::int64_t size : {1024, 2048, 4096, 8192, 16366}) b->Arg(size);
  b->Complexity(benchmark::oN);
}

// The rewrite never reaches the process; a run that did would end here.
class NoProcessHost : public ProcessHost {
 public:
  std::span<const std::string_view> environment() override { return {}; }
  std::string command_tail() override { return ""; }
  void write_display(std::string_view) noexcept override {}
  [[noreturn]] void exit_process(int) override { std::abort(); }
};

void run_rewrite(benchmark::State& state, const std::string& unit) {
  const std::string line = repeated(unit, static_cast<std::size_t>(state.range(0)));
  NoProcessHost host;
  for (auto _ : state) {
    Runner runner(host);
    runner.enable_resume_next();
    Job job;
    job.variables.caller_line = Text(line);
    run_statements<Job>(caller_line_rewrite, job, runner);
    benchmark::DoNotOptimize(job.variables.output_line.bytes().data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * line.size()));
  state.SetComplexityN(state.range(0));
}

void Rewrite_AllBlanks(benchmark::State& state) { run_rewrite(state, " "); }
void Rewrite_AllAnonymous(benchmark::State& state) { run_rewrite(state, "ANONYMOUS"); }
void Rewrite_AllUnderscores(benchmark::State& state) { run_rewrite(state, "_"); }
void Rewrite_AllNotAvailable(benchmark::State& state) { run_rewrite(state, " N/A"); }
void Rewrite_CallerFields(benchmark::State& state) {
  run_rewrite(state, "RUN _DATE_=0612 _NMBR_= 246 _Z_=9 ");
}
BENCHMARK(Rewrite_AllBlanks)->Apply(apply_sizes);
BENCHMARK(Rewrite_AllAnonymous)->Apply(apply_sizes);
BENCHMARK(Rewrite_AllUnderscores)->Apply(apply_sizes);
BENCHMARK(Rewrite_AllNotAvailable)->Apply(apply_sizes);
BENCHMARK(Rewrite_CallerFields)->Apply(apply_sizes);

void ReplaceAll_BlankPairs(benchmark::State& state) {
  const Text blanks(repeated(" ", static_cast<std::size_t>(state.range(0))));
  const Text pair("  ");
  const Text one(" ");
  for (auto _ : state) {
    Text target = blanks;
    replace_all(target, pair, one);
    benchmark::DoNotOptimize(target.bytes().data());
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(ReplaceAll_BlankPairs)->Apply(apply_sizes);

void FindText_Absent(benchmark::State& state) {
  const Text text(repeated("_DATE_", static_cast<std::size_t>(state.range(0))));
  const Text pattern("_DATE_=");
  for (auto _ : state) benchmark::DoNotOptimize(find_text(1, text, pattern));
  state.SetComplexityN(state.range(0));
}
BENCHMARK(FindText_Absent)->Apply(apply_sizes);

void TrimLeadingCopies_AllCopies(benchmark::State& state) {
  const Text text(repeated("_", static_cast<std::size_t>(state.range(0))));
  const Text pattern("_");
  for (auto _ : state) {
    Text rest = trim_leading_copies(text, pattern);
    benchmark::DoNotOptimize(rest.bytes().data());
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(TrimLeadingCopies_AllCopies)->Apply(apply_sizes);

void UpperText(benchmark::State& state) {
  const Text text(repeated("abc\x82\x91", static_cast<std::size_t>(state.range(0))));
  for (auto _ : state) {
    Text upper = upper_text(text);
    benchmark::DoNotOptimize(upper.bytes().data());
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(UpperText)->Apply(apply_sizes);

}  // namespace
}  // namespace cid
