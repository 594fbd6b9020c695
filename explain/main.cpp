#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <fcntl.h>
#include <io.h>
#include <stdlib.h>
#include <windows.h>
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
#ifdef _WIN32
  // The reports show a blank as a middle dot in UTF-8, which a console shows as such only in that
  // code page. The console keeps its code page after the program, so the one it had comes back.
  const UINT console_code_page = ::GetConsoleOutputCP();
  const bool code_page_set =
      console_code_page != 0 && console_code_page != CP_UTF8 && ::SetConsoleOutputCP(CP_UTF8);
#endif
  // Standard input is read through stdio, which keeps a read error apart from the input's end.
  const int status = cid::explain::run_explain(arguments, environment, std::cin, std::cout,
                                               std::cerr, [] { return std::ferror(stdin) != 0; });
#ifdef _WIN32
  if (code_page_set) ::SetConsoleOutputCP(console_code_page);
#endif
  return status;
}
