// Named OCI constants (OCI_HTYPE_STMT, SQLT_INT, OCI_ATTR_ROW_COUNT, ...)
// that scripts may use wherever a longint is expected.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace tovash {

std::optional<int64_t> FindConstant(std::string_view name);

}  // namespace tovash
