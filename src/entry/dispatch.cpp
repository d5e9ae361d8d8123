#include "entry/dispatch.h"

#include "binding/bind.h"
#include "binding/bind_info.h"
#include "binding/define.h"
#include "binding/statement.h"
#include "commands/attributes.h"
#include "commands/collections.h"
#include "commands/connection.h"
#include "commands/dates.h"
#include "commands/environment.h"
#include "commands/errors_describe.h"
#include "commands/lob.h"
#include "commands/numbers.h"
#include "commands/objects.h"
#include "commands/settings.h"
#include "host/error_handler.h"

namespace tova {
namespace {

using namespace cmd;

// Every routed command, by number. Handlers shared by several commands get
// the command number or a variant code as their second argument.
constexpr CommandRow kCommands[] = {
    {1, "OCILobWriteAppend", OCILobWriteAppend, 1},
    {2, "OCILobIsTemporary", OCILobIsTemporary, 2},
    {3, "OCILobGetChunkSize", OCILobGetChunkSize, 3},
    {4, "OCILobFreeTemporary", OCILobFreeTemporary, 4},
    {5, "OCILobCreateTemporary", OCILobCreateTemporary, 5},
    {6, "OCILobCharSetId", OCILobCharSetId, 6},
    {7, "OCIDurationEnd", OCIDurationEnd, 7},
    {8, "OCIDurationBegin", OCIDurationBegin, 8},
    {9, "OCIReset", OCIReset, 9},
    {10, "OCITransStart", OCITransStart, 10},
    {11, "OCITransRollback", OCITransEnd, 11},
    {12, "OCITransPrepare", OCITransEnd, 12},
    {13, "OCITransForget", OCITransEnd, 13},
    {14, "OCITransDetach", OCITransEnd, 14},
    {15, "OCITransCommit", OCITransEnd, 15},
    {16, "OCIStmtPrepare", OCIStmtPrepare, 16},
    {17, "OCIStmtGetBindInfo", OCIStmtGetBindInfo, 17},
    {18, "OCIStmtFetch", OCIStmtFetch, 18},
    {19, "OCIStmtExecute", OCIStmtExecute, 19},
    {20, "OCISessionEnd", OCISessionEnd, 20},
    {21, "OCISessionBegin", OCISessionBegin, 21},
    {22, "OCIServerVersion", OCIServerVersion, 22},
    {23, "OCIServerDetach", OCIServerDetach, 23},
    {24, "OCIServerAttach", OCIServerAttach, 24},
    {25, "OCIPasswordChange", OCIPasswordChange, 25},
    {26, "OCIParamSet", OCIParamSet, 26},
    {27, "OCIParamGet", OCIParamGet, 27},
    {28, "OCILogon", OCILogon, 28},
    {29, "OCILogoff", OCILogoff, 29},
    {30, "OCILobWrite", OCILobWrite, 30},
    {31, "OCILobTrim", OCILobTrim, 31},
    {32, "OCILobRead", OCILobRead, 32},
    {33, "OCILobLocatorIsInit", OCILobLocatorIsInit, 33},
    {34, "OCILobLoadFromFile", OCILobLoadFromFile, 34},
    {35, "OCILobIsEqual", OCILobIsEqual, 35},
    {36, "OCILobGetLength", OCILobGetLength, 36},
    {37, "OCILobFlushBuffer", OCILobFlushBuffer, 37},
    {38, "OCILobFileExists", OCILobFileExists, 38},
    {39, "OCILobFileClose", OCILobFileClose, 39},
    {40, "OCILobFileCloseAll", OCILobFileCloseAll, 40},
    {41, "OCILobErase", OCILobErase, 41},
    {42, "OCILobEnableBuffering", OCILobEnableBuffering, 42},
    {43, "OCILobDisableBuffering", OCILobDisableBuffering, 43},
    {44, "OCILobCopy", OCILobCopy, 44},
    {45, "OCILobCharSetForm", OCILobCharSetForm, 45},
    {46, "OCILobAssign", OCILobAssign, 46},
    {47, "OCILobAppend", OCILobAppend, 47},
    {48, "OCILobFileSetName", OCILobFileSetName, 48},
    {49, "OCILobFileOpen", OCILobFileOpen, 49},
    {50, "OCILobFileIsOpen", OCILobFileIsOpen, 50},
    {51, "OCILobFileGetName", OCILobFileGetName, 51},
    {52, "OCIHandleFree", OCIHandleFree, 52},
    {53, "OCIHandleAlloc", OCIHandleAlloc, 53},
    {54, "OCIErrorGet", OCIErrorGet, 54},
    {55, "OCIEnvCreate", OCIEnvCreate, 55},
    {56, "OCITerminate", OCITerminate, 56},
    {57, "OCIDescribeAnyPointer", OCIDescribeAnyPointer, 57},
    {58, "OCIDescribeAnyText", OCIDescribeAnyText, 58},
    {59, "OCIDescriptorFree", OCIDescriptorFree, 59},
    {60, "OCIDescriptorAlloc", OCIDescriptorAlloc, 60},
    {61, "OCIDefineByPos", OCIDefineByPos, kDefineByPos},
    {62, "OCIBreak", OCIBreak, 62},
    {63, "OCIBindByPos", OCIBindByPos, kBindByPos},
    {64, "OCIBindByName", OCIBindByName, kBindByName},
    {65, "OCIAttrSet", OCIAttrSet, 65},
    {66, "OCIAttrSetText", OCIAttrSetText, 66},
    {67, "OCIAttrGet", OCIAttrGet, 67},
    {68, "OCIAttrGetText", OCIAttrGetText, 68},
    {98, "OCICacheUnpin", OCICacheRelease, 98},
    {99, "OCICacheUnmark", OCICacheRelease, 99},
    {100, "OCICacheRefresh", OCICacheRefresh, 100},
    {101, "OCICacheFree", OCICacheRelease, 101},
    {102, "OCICacheFlush", OCICacheFlush, 102},
    {103, "GetPluginVersion", GetPluginVersion, 103},
    {104, "OCIHandleFreeNoStatus", OCIHandleFreeNoStatus, 104},
    {105, "SetErrorHandler", SetErrorHandler, 105},
    {106, "OCITablePrev", OCITableStep, 106},
    {107, "OCITableNext", OCITableStep, 107},
    {108, "OCITableLast", OCITableEnd, 108},
    {109, "OCITableFirst", OCITableEnd, 109},
    {110, "OCITableExists", OCITableExists, 110},
    {111, "OCITableDelete", OCITableDelete, 111},
    {112, "OCIRefToHex", OCIRefToHex, 112},
    {113, "OCIRefIsNull", OCIRefIsNull, 113},
    {114, "OCIRefIsEqual", OCIRefIsEqual, 114},
    {115, "OCIRefHexSize", OCIRefHexSize, 115},
    {116, "OCIRefFromHex", OCIRefFromHex, 116},
    {117, "OCIRefClear", OCIRefClear, 117},
    {118, "OCIRefAssign", OCIRefAssign, 118},
    {119, "OCIRawSize", OCIRawSize, 119},
    {120, "OCIRawResize", OCIRawResize, 120},
    {121, "OCIRawPtr", OCIRawPtr, 121},
    {122, "OCIRawAssignRaw", OCIRawAssignRaw, 122},
    {123, "OCIRawAssignBytes", OCIRawAssignBytes, 123},
    {124, "OCIRawAllocSize", OCIRawAllocSize, 124},
    {125, "OCINumberTrunc", OCINumberWithInteger, 125},
    {126, "OCINumberToText", OCINumberToText, 126},
    {127, "OCINumberTan", OCINumberUnary, 127},
    {128, "OCINumberSub", OCINumberBinary, 128},
    {129, "OCINumberSqrt", OCINumberUnary, 129},
    {130, "OCINumberSin", OCINumberUnary, 130},
    {131, "OCINumberRound", OCINumberWithInteger, 131},
    {132, "OCINumberPower", OCINumberBinary, 132},
    {133, "OCINumberMul", OCINumberBinary, 133},
    {134, "OCINumberLog", OCINumberBinary, 134},
    {135, "OCINumberLn", OCINumberUnary, 135},
    {136, "OCINumberIntPower", OCINumberWithInteger, 136},
    {137, "OCINumberHypTan", OCINumberUnary, 137},
    {138, "OCINumberHypSin", OCINumberUnary, 138},
    {139, "OCINumberHypCos", OCINumberUnary, 139},
    {140, "OCINumberFromText", OCINumberFromText, 140},
    {141, "OCINumberExp", OCINumberUnary, 141},
    {142, "OCINumberDiv", OCINumberBinary, 142},
    {143, "OCINumberCos", OCINumberUnary, 143},
    {144, "OCINumberArcTan2", OCINumberBinary, 144},
    {145, "OCINumberArcTan", OCINumberUnary, 145},
    {146, "OCINumberArcSin", OCINumberUnary, 146},
    {147, "OCINumberArcCos", OCINumberUnary, 147},
    {148, "OCINumberAdd", OCINumberBinary, 148},
    {149, "OCIIterPrev", OCIIterStep, 149},
    {150, "OCIIterNext", OCIIterStep, 150},
    {151, "OCIIterInit", OCIIterInit, 151},
    {152, "OCIIterGetCurrent", OCIIterGetCurrent, 152},
    {153, "OCIIterDelete", OCIIterDelete, 153},
    {154, "OCIIterCreate", OCIIterCreate, 154},
    {155, "OCIDateZoneToZone", OCIDateZoneToZone, 155},
    {156, "OCIDateToText", OCIDateToText, 156},
    {157, "OCIDateSysDate", OCIDateSysDate, 157},
    {158, "OCIDateNextDay", OCIDateNextDay, 158},
    {159, "OCIDateLastDay", OCIDateLastDay, 159},
    {160, "OCIDateFromText", OCIDateFromText, 160},
    {161, "OCIDateAddMonths", OCIDateAdd, 161},
    {162, "OCIDateAddDays", OCIDateAdd, 162},
    {163, "OCICollTrim", OCICollTrim, 163},
    {164, "OCICollSize", OCICollSize, 164},
    {165, "OCICollMax", OCICollMax, 165},
    {166, "OCICollGetElem", OCICollGetElem, 166},
    {167, "OCICollAssignElem", OCICollAssignElem, 167},
    {168, "OCICollAssign", OCICollAssign, 168},
    {169, "OCICollAppend", OCICollAppend, 169},
    {170, "OCITableSize", OCITableSize, 170},
    {171, "GetOracleHome", GetOracleHome, 171},
    {172, "OCIBindByPosDual", OCIBindByPosDual, kBindByPosDual},
    {173, "OCIBindByNameDual", OCIBindByNameDual, kBindByNameDual},
    {174, "OCIDefineByPosDual", OCIDefineByPosDual, kDefineByPosDual},
    {175, "SetEnv", SetEnv, 175},
    {176, "GetEnv", GetEnv, 176},
};

constexpr int32_t kHighestCommand = 176;

constexpr bool TableIsOrdered() {
  for (std::size_t i = 1; i < sizeof kCommands / sizeof kCommands[0]; ++i) {
    if (kCommands[i - 1].number >= kCommands[i].number) return false;
  }
  for (const CommandRow& row : kCommands) {
    if (row.number < 1 || row.number > kHighestCommand || (row.number > 68 && row.number < 98)) return false;
  }
  return true;
}
static_assert(TableIsOrdered(), "command rows must be unique, ordered and within 1-68 or 98-176");

struct Index {
  const CommandRow* byNumber[kHighestCommand + 1] = {};
  constexpr Index() {
    for (const CommandRow& row : kCommands) byNumber[row.number] = &row;
  }
};

constexpr Index kIndex{};

}  // namespace

const CommandRow* CommandTable(std::size_t* count) {
  if (count != nullptr) *count = sizeof kCommands / sizeof kCommands[0];
  return kCommands;
}

const CommandRow* FindCommand(int32_t number) {
  if (number < 0 || number > kHighestCommand) return nullptr;
  return kIndex.byNumber[number];
}

}  // namespace tova
