// The job's notes, which the explain tool words its reports from, are in the explain tool alone.
#include "filter/testing/program_notes.h"

#include <gtest/gtest.h>

#include "testing/whole_files.h"

namespace cid {
namespace {

TEST(ProgramNotes, TheFilterHoldsNoneOfThem) {
  testing::expect_note_texts(testing::contents(CIDFILTER_EXECUTABLE), false);
}

TEST(ProgramNotes, TheExplainToolHoldsEachOfThem) {
  testing::expect_note_texts(testing::contents(CIDFILTER_EXPLAIN_EXECUTABLE), true);
}

}  // namespace
}  // namespace cid
