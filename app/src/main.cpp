#include "app/src/entry.h"

int main(int argc, char** argv) { return vantorell::app_main(argc, argv); }
