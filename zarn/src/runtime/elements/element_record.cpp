#include "zarn/src/runtime/elements/element_record.h"

namespace zarn {

ElementRecord::ElementRecord() = default;
ElementRecord::~ElementRecord() = default;
ElementRecord::ElementRecord(const ElementRecord&) = default;
ElementRecord& ElementRecord::operator=(const ElementRecord&) = default;
ElementRecord::ElementRecord(ElementRecord&&) noexcept = default;
ElementRecord& ElementRecord::operator=(ElementRecord&&) noexcept = default;

}  // namespace zarn
