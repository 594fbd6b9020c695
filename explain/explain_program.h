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
// could not be written, 2 for bad usage.
int run_explain(std::span<const std::string_view> arguments, const char* const* environment,
                std::istream& input, std::ostream& output, std::ostream& error);

}  // namespace cid::explain
