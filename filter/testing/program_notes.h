#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

#include "filter/job_notes.h"

namespace cid::testing {

// Checks whether a program's bytes hold the texts of the job's notes, which only the explain tool
// words its reports from: the link leaves every one of them out of the filter.
inline void expect_note_texts(const std::string& program, bool held) {
  ASSERT_GT(program.size(), 1000u) << "the program was not read";
  for (const std::span<const StatementNote> notes :
       {std::span<const StatementNote>(job_notes_before_rewrite),
        std::span<const StatementNote>(caller_line_rewrite_notes),
        std::span<const StatementNote>(job_notes_after_rewrite)}) {
    for (const StatementNote& note : notes) {
      for (const std::string_view text :
           {note.mended, note.after_failure, note.normal_failures[0].meaning,
            note.normal_failures[1].meaning}) {
        if (text.empty()) continue;
        EXPECT_EQ(program.find(text) != std::string::npos, held)
            << "statement " << note.number << "'s note: " << text;
      }
    }
  }
}

}  // namespace cid::testing
