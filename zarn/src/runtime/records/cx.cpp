/*
 * Defines the context's special members out of line, each with the default memberwise behaviour.
 */
#include "zarn/src/runtime/records/cx.h"

namespace zarn {

Cx::Cx() = default;
Cx::~Cx() = default;
Cx::Cx(const Cx&) = default;
Cx& Cx::operator=(const Cx&) = default;
Cx::Cx(Cx&&) noexcept = default;
Cx& Cx::operator=(Cx&&) noexcept = default;

}  // namespace zarn
