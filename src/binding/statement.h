#pragma once
// The statement commands: prepare, execute and fetch with the data transfer
// around each call, and interrupting or resetting a server call.
#include <cstdint>

#include "host/params.h"

namespace tova::cmd {

void OCIStmtPrepare(CommandParams& params, int32_t code);
void OCIStmtExecute(CommandParams& params, int32_t code);
void OCIStmtFetch(CommandParams& params, int32_t code);
void OCIBreak(CommandParams& params, int32_t code);
void OCIReset(CommandParams& params, int32_t code);

}  // namespace tova::cmd
