#include "entry/dispatch.h"

#include "commands/settings.h"
#include "host/error_handler.h"

namespace tova {
namespace {

using namespace cmd;

// Every routed command, by number. Handlers shared by several commands get
// the command number or a variant code as their second argument.
constexpr CommandRow kCommands[] = {
    {103, "GetPluginVersion", GetPluginVersion, 103},
    {105, "SetErrorHandler", SetErrorHandler, 105},
    {171, "GetOracleHome", GetOracleHome, 171},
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
