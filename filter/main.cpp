#include "filter/filter_run.h"
#include "platform/system.h"

int main(int argc, char** argv) {
  cid::SystemProcessHost host(argc, argv);
  cid::SystemPlatform platform;
  cid::SystemAppendSink call_log;
  cid::ProgramMemory memory;
  cid::StringStorage storage(memory);
  // The process ends here, without unwinding: nothing is buffered, the run has given its node's
  // turn back, and the system closes the descriptors and takes back the text storage's blocks with
  // the rest of the program's memory, at less cost than the heap would to take them back first.
  host.exit_process(cid::run_filter(host, platform, call_log, storage));
}
