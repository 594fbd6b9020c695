#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <stdlib.h>
#else
#include <unistd.h>
#endif

#include <cstdio>
#include <iostream>
#include <string_view>
#include <vector>

#include "explain/explain_program.h"

int main(int argc, char** argv) {
#ifdef _WIN32
  // In text mode the input would end at the first 0x1A byte, and a caller line can hold any byte.
  _setmode(_fileno(stdin), _O_BINARY);
  const char* const* environment = _environ;
#else
  const char* const* environment = environ;
#endif
  // A process may be started without even its own name.
  const std::vector<std::string_view> arguments(argc > 0 ? argv + 1 : argv, argv + argc);
  // Standard input is read through stdio, which keeps a read error apart from the input's end.
  return cid::explain::run_explain(arguments, environment, std::cin, std::cout, std::cerr,
                                   [] { return std::ferror(stdin) != 0; });
}
