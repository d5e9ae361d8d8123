#pragma once
// LOB and BFILE locator commands. Parameter 2 is the error handle id that
// failures report (OCILobIsEqual has none and reports 0).
#include <cstdint>

#include "host/params.h"

namespace tova::cmd {

void OCILobWriteAppend(CommandParams& params, int32_t code);       // 1
void OCILobIsTemporary(CommandParams& params, int32_t code);       // 2
void OCILobGetChunkSize(CommandParams& params, int32_t code);      // 3
void OCILobFreeTemporary(CommandParams& params, int32_t code);     // 4
void OCILobCreateTemporary(CommandParams& params, int32_t code);   // 5
void OCILobCharSetId(CommandParams& params, int32_t code);         // 6
void OCILobWrite(CommandParams& params, int32_t code);             // 30
void OCILobTrim(CommandParams& params, int32_t code);              // 31
void OCILobRead(CommandParams& params, int32_t code);              // 32
void OCILobLocatorIsInit(CommandParams& params, int32_t code);     // 33
void OCILobLoadFromFile(CommandParams& params, int32_t code);      // 34
void OCILobIsEqual(CommandParams& params, int32_t code);           // 35
void OCILobGetLength(CommandParams& params, int32_t code);         // 36
void OCILobFlushBuffer(CommandParams& params, int32_t code);       // 37
void OCILobFileExists(CommandParams& params, int32_t code);        // 38
void OCILobFileClose(CommandParams& params, int32_t code);         // 39
void OCILobFileCloseAll(CommandParams& params, int32_t code);      // 40
void OCILobErase(CommandParams& params, int32_t code);             // 41
void OCILobEnableBuffering(CommandParams& params, int32_t code);   // 42
void OCILobDisableBuffering(CommandParams& params, int32_t code);  // 43
void OCILobCopy(CommandParams& params, int32_t code);              // 44
void OCILobCharSetForm(CommandParams& params, int32_t code);       // 45
void OCILobAssign(CommandParams& params, int32_t code);            // 46
void OCILobAppend(CommandParams& params, int32_t code);            // 47
void OCILobFileSetName(CommandParams& params, int32_t code);       // 48
void OCILobFileOpen(CommandParams& params, int32_t code);          // 49
void OCILobFileIsOpen(CommandParams& params, int32_t code);        // 50
void OCILobFileGetName(CommandParams& params, int32_t code);       // 51

}  // namespace tova::cmd
