#include "entry/dispatch.h"

#include "binding/bind.h"
#include "binding/bind_info.h"
#include "binding/define.h"
#include "binding/statement.h"
#include "commands/attributes.h"
#include "commands/connection.h"
#include "commands/environment.h"
#include "commands/errors_describe.h"
#include "commands/settings.h"
#include "host/error_handler.h"

namespace tova {
namespace {

using namespace cmd;

// Every routed command, by number. Handlers shared by several commands get
// the command number or a variant code as their second argument.
constexpr CommandRow kCommands[] = {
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
    {103, "GetPluginVersion", GetPluginVersion, 103},
    {104, "OCIHandleFreeNoStatus", OCIHandleFreeNoStatus, 104},
    {105, "SetErrorHandler", SetErrorHandler, 105},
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
