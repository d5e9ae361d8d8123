// The common failure path of commands and the host method that the host
// language registers to hear of every failure.
#pragma once

#include <cstdint>

#include "host/params.h"
#include "host/variables.h"

namespace tova {

// Registered host method id; 0 or negative means none.
int32_t ErrorHandlerMethod();
void SetErrorHandlerMethod(int32_t methodId);
void ResetErrorHandler();  // no handler (-1)

// Calls the registered handler with (status, errorId), then sets the
// command's longint result to status.
void FailCommand(CommandParams& params, int32_t status, int32_t errorId);

// Runs host method `methodId` with `count` arguments. `result` starts as
// undefined and stays so when no host memory can be obtained.
void CallHostMethod(int32_t methodId, const HostValue* arguments, int32_t count, HostValue& result);

// The host's id for a method name (-1 preset; whatever the host writes back).
int32_t MethodIdByName(const char* name);

namespace cmd {
// Command 105: parameter 1 names the handler method; empty removes it.
void SetErrorHandler(CommandParams& params, int32_t code);
}  // namespace cmd

}  // namespace tova
