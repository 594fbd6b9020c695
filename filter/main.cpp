#include "filter/job_statements.h"
#include "support/platform.h"
#include "support/process_host.h"
#include "support/statement_runner.h"
#include "support/text_files.h"

int main(int argc, char** argv) {
  cid::set_command_line(argc, argv);
  cid::ProcessHost& host = cid::system_process_host();
  cid::TextFiles files(cid::system_platform());
  cid::Runner runner(host);
  cid::Job job{.variables = {}, .runner = &runner, .files = &files, .host = &host};
  cid::run_job(job);
}
