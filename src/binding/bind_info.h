#pragma once
// Command 17: lists the placeholders of a prepared statement into four host
// arrays (names, indicator names, duplicate flags, bind handle ids).
#include <cstdint>

#include "host/params.h"

namespace tova::cmd {

void OCIStmtGetBindInfo(CommandParams& params, int32_t code);

}  // namespace tova::cmd
