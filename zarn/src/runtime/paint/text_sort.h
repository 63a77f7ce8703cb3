#pragma once
// The order a text's boxes are drawn in when outlined boxes are among them: filled boxes first,
// then outlined ones, then square-cornered lines (underlines, strike-throughs) over both;
// boxes of one rank keep their order.
#include <vector>

#include "zarn/src/text/text_box.h"

namespace zarn {

void sort_text_boxes(std::vector<TextBox>& boxes);

}  // namespace zarn
