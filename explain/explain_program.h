#pragma once

#include <istream>
#include <ostream>
#include <span>
#include <string_view>

namespace cid::explain {

// The whole of cidfilter-explain over the given streams, with the arguments after the program
// name and the environment (entries up to a null pointer) that --node gives the filter. With
// --node the process works in the node folder from then on. Returns the exit status: 0 when
// everything asked for was shown, 1 when a file or folder named could not be used or the output
// could not be written or standard input could not be read to its end, 2 for bad usage. A stream
// takes a read error for the input's end: `input_failed`, when given, tells the two apart.
int run_explain(std::span<const std::string_view> arguments, const char* const* environment,
                std::istream& input, std::ostream& output, std::ostream& error,
                bool (*input_failed)() = nullptr);

}  // namespace cid::explain
