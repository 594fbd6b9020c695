#pragma once

#include <istream>
#include <ostream>
#include <span>
#include <string_view>

namespace cid::explain {

// The whole of cidfilter-explain over the given streams, with the arguments after the program
// name. Returns the exit status: 0 when every line was shown, 1 when the output could not be
// written, 2 for bad usage.
int run_explain(std::span<const std::string_view> arguments, std::istream& input,
                std::ostream& output, std::ostream& error);

}  // namespace cid::explain
