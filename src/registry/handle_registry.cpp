#include "registry/handle_registry.h"

#include "registry/flat_map.h"

namespace tova {
namespace {

// Both maps live from library load to unload; host events never touch them.
// Hashes: a look-up, an insert and an erase take constant time on average.
struct Maps {
  FlatMap<HandleId, const void*> byId;
  FlatMap<const void*, HandleId> byPointer;
};

Maps& TheMaps() {
  static Maps maps;
  return maps;
}

}  // namespace

HandleId RegisterHandle(const void* p) {
  if (p == nullptr) return 0;
  Maps& m = TheMaps();
  if (const HandleId* found = m.byPointer.Find(p)) return *found;

  // No stored counter: the search starts from the number of registered
  // pointers and wraps from 2147483647 to 1, skipping ids in use.
  auto used = [](HandleId id, const void* maps) {
    return const_cast<Maps*>(static_cast<const Maps*>(maps))->byId.Find(id) != nullptr;
  };
  HandleId candidate = NextFreeId(static_cast<HandleId>(m.byPointer.Size()), used, &m);

  if (!m.byId.Insert(candidate, p)) return 0;
  if (!m.byPointer.Insert(p, candidate)) {
    m.byId.Erase(candidate);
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

bool ReserveRegistration() {
  Maps& m = TheMaps();
  return m.byId.Reserve(1) && m.byPointer.Reserve(1);
}

void* LookupHandle(HandleId id) {
  if (id == 0) return nullptr;
  const void* const* found = TheMaps().byId.Find(id);
  return found == nullptr ? nullptr : const_cast<void*>(*found);
}

void UnmapHandle(HandleId id) {
  if (id == 0) return;
  Maps& m = TheMaps();
  const void* const* found = m.byId.Find(id);
  if (found == nullptr) return;
  m.byPointer.Erase(*found);
  m.byId.Erase(id);
}

void UnmapHandleHinted(HandleId id, const void* hint) {
  Maps& m = TheMaps();
  // The maps are each other's inverse: a pointer that maps to id is id's.
  const HandleId* found = hint != nullptr ? m.byPointer.Find(hint) : nullptr;
  if (found == nullptr || *found != id) {
    UnmapHandle(id);
    return;
  }
  m.byPointer.Erase(hint);
  m.byId.Erase(id);
}

void PrefetchLookup(HandleId id) { TheMaps().byId.Prefetch(id); }

void PrefetchUnmap(HandleId id, const void* hint) {
  Maps& m = TheMaps();
  m.byId.Prefetch(id);
  if (hint != nullptr) m.byPointer.Prefetch(hint);
}

std::size_t RegisteredHandleCount() { return TheMaps().byPointer.Size(); }

}  // namespace tova
