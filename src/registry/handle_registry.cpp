#include "registry/handle_registry.h"

#include <map>
#include <new>

namespace tova {
namespace {

// Both maps live from library load to unload; host events never touch them.
struct Maps {
  std::map<HandleId, const void*> byId;
  std::map<const void*, HandleId> byPointer;
};

Maps& TheMaps() {
  static Maps maps;
  return maps;
}

}  // namespace

HandleId RegisterHandle(const void* p) {
  if (p == nullptr) return 0;
  Maps& m = TheMaps();
  auto found = m.byPointer.find(p);
  if (found != m.byPointer.end()) return found->second;

  // No stored counter: the search starts from the number of registered
  // pointers and wraps from 2147483647 to 1, skipping ids in use.
  auto used = [](HandleId id, const void* maps) {
    return static_cast<const Maps*>(maps)->byId.count(id) != 0;
  };
  HandleId candidate = NextFreeId(static_cast<HandleId>(m.byPointer.size()), used, &m);

  try {
    m.byId.emplace(candidate, p);
  } catch (const std::bad_alloc&) {
    return 0;
  }
  try {
    m.byPointer.emplace(p, candidate);
  } catch (const std::bad_alloc&) {
    m.byId.erase(candidate);
    return 0;
  }
  return candidate;
}

HandleId NextFreeId(HandleId start, bool (*inUse)(HandleId, const void*), const void* context) {
  HandleId candidate = start;
  do {
    candidate = (candidate == INT32_MAX || candidate < 0) ? 1 : candidate + 1;
  } while (inUse(candidate, context));
  return candidate;
}

void* LookupHandle(HandleId id) {
  if (id == 0) return nullptr;
  const Maps& m = TheMaps();
  auto found = m.byId.find(id);
  return found == m.byId.end() ? nullptr : const_cast<void*>(found->second);
}

void UnmapHandle(HandleId id) {
  if (id == 0) return;
  Maps& m = TheMaps();
  auto found = m.byId.find(id);
  if (found == m.byId.end()) return;
  m.byPointer.erase(found->second);
  m.byId.erase(found);
}

std::size_t RegisteredHandleCount() { return TheMaps().byPointer.size(); }

}  // namespace tova
