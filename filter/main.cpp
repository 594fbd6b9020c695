#include "filter/filter_run.h"
#include "support/system.h"

int main(int argc, char** argv) {
  cid::SystemProcessHost host(argc, argv);
  cid::SystemPlatform platform;
  cid::SystemAppendSink call_log;
  // The process ends here, without unwinding: nothing is buffered, and the system lets go of the
  // folders' locks and the descriptors.
  host.exit_process(cid::run_filter(host, platform, call_log));
}
