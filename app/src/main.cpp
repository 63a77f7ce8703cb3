#include "zarn-base/src/log.h"

int main() {
  zarn::log_line("vantorell-connect", "the window is not built yet");
  return 0;
}
