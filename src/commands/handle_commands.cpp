#include "commands/handle_commands.h"

#include <cstring>

#include "registry/handle_registry.h"

namespace tova {

HandleId RecordNewHandle(CommandParams& params, int n, const void* pointer, int32_t kind,
                         HandleId parentId) {
  HandleId id = RegisterHandle(pointer);
  SetLongintParam(params, n, id);
  if (id != 0) SetRecord(id, kind, parentId);
  return id;
}

uint32_t ReadTextParam(const CommandParams& params, int n, char* buffer, std::size_t capacity) {
  GetTextParam(params, n, buffer, capacity);
  return static_cast<uint32_t>(strnlen(buffer, capacity));
}

}  // namespace tova
