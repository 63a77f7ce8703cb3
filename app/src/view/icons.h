#pragma once
// The Lucide drawings the views show (view box 24), by their names without the prefix.
#include "zarn/src/text/icon.h"

namespace vantorell {

extern const zarn::IconDesc kLucide_check;
extern const zarn::IconDesc kLucide_chevron_down;
extern const zarn::IconDesc kLucide_chevron_right;
extern const zarn::IconDesc kLucide_circle_user;
extern const zarn::IconDesc kLucide_ellipsis_vertical;
extern const zarn::IconDesc kLucide_external_link;
extern const zarn::IconDesc kLucide_folder;
extern const zarn::IconDesc kLucide_globe;
extern const zarn::IconDesc kLucide_messages_square;
extern const zarn::IconDesc kLucide_plus;
extern const zarn::IconDesc kLucide_search;
extern const zarn::IconDesc kLucide_shield;
extern const zarn::IconDesc kLucide_square_terminal;
extern const zarn::IconDesc kLucide_trash_2;
extern const zarn::IconDesc kLucide_x;

}  // namespace vantorell
