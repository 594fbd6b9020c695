#pragma once

// What both programs say of themselves, as preprocessor strings so that the Windows resource
// compiler reads the same texts: the copyright line, the lines that --version shows after the
// program's name and version, in the form GNU tools use, and the last line of --help, which says
// where bugs go.
#define CIDFILTER_COPYRIGHT "Copyright (c) 2026 the cidfilter authors"
#define CIDFILTER_VERSION_NOTICE                                         \
  CIDFILTER_COPYRIGHT                                                    \
  "\n"                                                                   \
  "License MIT: <https://opensource.org/license/mit>.\n"                 \
  "This is free software: you are free to change and redistribute it.\n" \
  "There is NO WARRANTY, to the extent permitted by law.\n"
#define CIDFILTER_BUG_REPORT_LINE "Report bugs at the project's issue tracker.\n"
