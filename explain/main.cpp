#include <iostream>
#include <string_view>
#include <vector>

#include "explain/explain_program.h"

int main(int argc, char** argv) {
  // A process may be started without even its own name.
  const std::vector<std::string_view> arguments(argc > 0 ? argv + 1 : argv, argv + argc);
  return cid::explain::run_explain(arguments, std::cin, std::cout, std::cerr);
}
