#include "app/src/entry.h"
#include "zarn/src/tooling/run_end.h"

int main(int argc, char** argv) {
  zarn::set_headless_run_ends_process();
  return vantorell::app_main(argc, argv);
}
