#pragma once
// Environment, handle and descriptor commands.
#include <cstdint>

#include "host/params.h"

namespace tova::cmd {

void OCIEnvCreate(CommandParams& params, int32_t code);           // 55
void OCIHandleAlloc(CommandParams& params, int32_t code);         // 53
void OCIHandleFree(CommandParams& params, int32_t code);          // 52
void OCIHandleFreeNoStatus(CommandParams& params, int32_t code);  // 104
void OCIDescriptorAlloc(CommandParams& params, int32_t code);     // 60
void OCIDescriptorFree(CommandParams& params, int32_t code);      // 59
void OCITerminate(CommandParams& params, int32_t code);           // 56

}  // namespace tova::cmd
