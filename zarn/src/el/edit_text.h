#pragma once
// The edit state a text field shows and what setting its text takes, for code that builds views
// and holds their fields' state.
#include "zarn/src/edit/buffer.h"
#include "zarn/src/edit/edit_state.h"
