#pragma once
// The host clock that brackets a frame turn for the interaction trace lives with the trace:
// host_clock_begin, host_clock_end and thread_cpu_ms in the interaction hooks.
#include "zarn/src/tooling/interaction/hooks.h"
