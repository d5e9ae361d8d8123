#pragma once
// Error records, describe, parameter descriptors and user durations.
#include <cstdint>

#include "host/params.h"

namespace tova::cmd {

void OCIErrorGet(CommandParams& params, int32_t code);            // 54
void OCIDescribeAnyText(CommandParams& params, int32_t code);     // 58
void OCIDescribeAnyPointer(CommandParams& params, int32_t code);  // 57
void OCIParamGet(CommandParams& params, int32_t code);            // 27
void OCIParamSet(CommandParams& params, int32_t code);            // 26
void OCIDurationBegin(CommandParams& params, int32_t code);       // 8
void OCIDurationEnd(CommandParams& params, int32_t code);         // 7

}  // namespace tova::cmd
