// The primitives and the caller-line rewrite over lines from 1 KiB to the longest text: the cost
// grows linearly with the line, also for the lines that make the most replacements. Each result
// gives the bytes a second, that is the cost of a character.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>

#include "filter/caller_line_rewrite.h"
#include "runtime/statement_runner.h"
#include "runtime/string_primitives.h"
#include "runtime/string_storage.h"
#include "testing/recording_hooks.h"

namespace cid {
namespace {

// Only whole copies go in, so the line can end short of `length`: "ANONYMOUS" at 1024 gives 113
// copies, 1017 bytes. The unit must not be empty, or the loop would never end.
std::string repeated(const std::string& unit, std::size_t length) {
  std::string line;
  while (line.size() + unit.size() <= length) line += unit;
  return line;
}

// The complexity fit takes its n from SetComplexityN, so a benchmark that uses these sizes has to
// call count_characters as well. The last size is the longest text the storage holds.
void apply_sizes(benchmark::internal::Benchmark* b) {
  for (std::int64_t size : {1024, 2048, 4096, 8192, 16366}) b->Arg(size);
  b->Complexity(benchmark::oN);
}

// Bytes per second over the benchmark's text, so that the report gives the cost of a character.
void count_characters(benchmark::State& state) {
  // To be called after the timing loop, when iterations() has its final count.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
  state.SetComplexityN(state.range(0));
}

// A failed allocation ends the program here, so it can't pass for a very fast iteration. The text
// is moved out of the result, which is then spent.
Text stored(StringStorage& storage, std::string_view bytes) {
  Result<Text> text = storage.make_text(bytes);
  if (!text.ok()) std::abort();
  return std::move(*text);
}

void run_rewrite(benchmark::State& state, const std::string& unit) {
  const std::string line = repeated(unit, static_cast<std::size_t>(state.range(0)));
  ProgramMemory memory;
  StringStorage storage(memory);
  testing::RecordingHooks hooks;
  for (auto _ : state) {
    hooks.failures.clear();
    Runner runner(hooks);
    runner.enable_resume_next();
    Program program{storage};
    program.variables.caller_line = stored(storage, line);
    run_statements<Program>(caller_line_rewrite, program, runner);
    benchmark::DoNotOptimize(program.variables.output_line.bytes().data());
  }
  // The rewrite traps every failure; none reaches the fatal path.
  if (!hooks.fatal_messages.empty()) std::abort();
  count_characters(state);
}

void Rewrite_AllBlanks(benchmark::State& state) { run_rewrite(state, " "); }
void Rewrite_AllAnonymous(benchmark::State& state) { run_rewrite(state, "ANONYMOUS"); }
void Rewrite_AllUnderscores(benchmark::State& state) { run_rewrite(state, "_"); }
void Rewrite_AllNotAvailable(benchmark::State& state) { run_rewrite(state, " N/A"); }
void Rewrite_CallerFields(benchmark::State& state) {
  run_rewrite(state, "RUN _DATE_=0612 _NMBR_= 246 _Z_=9 ");
}
void Rewrite_PaddedName(benchmark::State& state) {
  run_rewrite(state,
              "CALL C:\\BBS\\NODE.BAT 1 _DATE_=1222 _NMBR_= 5551234567 _NAME_= SMITH  JOHN ");
}
// Every third byte opens "_DATE_=" and every other one "  ", yet neither occurs until the end.
void Rewrite_UnderscoresAndBlanks(benchmark::State& state) { run_rewrite(state, " _X"); }
BENCHMARK(Rewrite_AllBlanks)->Apply(apply_sizes);
BENCHMARK(Rewrite_AllAnonymous)->Apply(apply_sizes);
BENCHMARK(Rewrite_AllUnderscores)->Apply(apply_sizes);
BENCHMARK(Rewrite_AllNotAvailable)->Apply(apply_sizes);
BENCHMARK(Rewrite_CallerFields)->Apply(apply_sizes);
BENCHMARK(Rewrite_PaddedName)->Apply(apply_sizes);
BENCHMARK(Rewrite_UnderscoresAndBlanks)->Apply(apply_sizes);

// replace_all changes its target in place, so each iteration starts from a new copy; otherwise
// later ones would find fewer pairs. A line of 1024 blanks holds 512 pairs side by side.
void ReplaceAll_BlankPairs(benchmark::State& state) {
  const std::string blanks = repeated(" ", static_cast<std::size_t>(state.range(0)));
  ProgramMemory memory;
  StringStorage storage(memory);
  for (auto _ : state) {
    Text target = stored(storage, blanks);
    if (!replace_all(storage, target, "  ", " ").ok()) std::abort();
    benchmark::DoNotOptimize(target.bytes().data());
  }
  count_characters(state);
}
BENCHMARK(ReplaceAll_BlankPairs)->Apply(apply_sizes);

// Each replacement turns four bytes into five, so the text starts at half the size to leave room
// for growth. At 16366 that is 2045 copies, 8180 bytes, which grow to 10225; from the full size,
// 16364 bytes would grow to 20455 and pass the limit.
void ReplaceAll_LongerReplacement(benchmark::State& state) {
  const std::string text = repeated("N/A ", static_cast<std::size_t>(state.range(0)) / 2);
  ProgramMemory memory;
  StringStorage storage(memory);
  for (auto _ : state) {
    Text target = stored(storage, text);
    if (!replace_all(storage, target, "N/A", "NONE").ok()) std::abort();
    benchmark::DoNotOptimize(target.bytes().data());
  }
  count_characters(state);
}
BENCHMARK(ReplaceAll_LongerReplacement)->Apply(apply_sizes);

// A near miss in each copy: six bytes of the pattern match, then "_" or the end of the text stands
// where "=" is wanted.
void FindText_Absent(benchmark::State& state) {
  const std::string text = repeated("_DATE_", static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(find_text(1, text, "_DATE_=").ok());
  count_characters(state);
}
BENCHMARK(FindText_Absent)->Apply(apply_sizes);

// The text holds no "_", so no position matches even the first byte of the pattern.
void FindText_AbsentFirstByte(benchmark::State& state) {
  const std::string text = repeated("SMITH JOHN ", static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(find_text(1, text, "_DATE_=").ok());
  count_characters(state);
}
BENCHMARK(FindText_AbsentFirstByte)->Apply(apply_sizes);

void FindText_DenseFirstByte(benchmark::State& state) {
  const std::string text = repeated(" _X", static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(find_text(1, text, "_DATE_=").ok());
  count_characters(state);
}
BENCHMARK(FindText_DenseFirstByte)->Apply(apply_sizes);

// With nothing but copies in the text, no other byte stops the trimming early.
void TrimLeadingCopies_AllCopies(benchmark::State& state) {
  const std::string text = repeated("_", static_cast<std::size_t>(state.range(0)));
  ProgramMemory memory;
  StringStorage storage(memory);
  for (auto _ : state) {
    Result<Text> rest = trim_leading_copies(storage, text, "_");
    benchmark::DoNotOptimize(rest->bytes().data());
  }
  count_characters(state);
}
BENCHMARK(TrimLeadingCopies_AllCopies)->Apply(apply_sizes);

// The unit mixes ASCII letters with bytes above 0x7F. A hex escape takes in every hex digit that
// follows, so a letter from a to f can't be added straight after one of them.
void UpperText(benchmark::State& state) {
  const std::string text = repeated("abc\x82\x91", static_cast<std::size_t>(state.range(0)));
  ProgramMemory memory;
  StringStorage storage(memory);
  for (auto _ : state) {
    Result<Text> upper = upper_text(storage, text);
    benchmark::DoNotOptimize(upper->bytes().data());
  }
  count_characters(state);
}
BENCHMARK(UpperText)->Apply(apply_sizes);

}  // namespace
}  // namespace cid
