#pragma once
// Two-way mapping between OCI pointers and the positive 32-bit ids that the
// host language uses in their place. The registry never frees, allocates or
// calls OCI on the pointers; it only remembers them.
#include <cstddef>
#include <cstdint>

namespace tova {

using HandleId = int32_t;

// The id of p, issuing a new one when p is not registered yet. Null gives 0.
// Returns 0 as well when memory for the map entries cannot be obtained.
HandleId RegisterHandle(const void* p);

// The pointer registered for id; 0 and unknown ids give null.
void* LookupHandle(HandleId id);

// Makes sure the next RegisterHandle needs no memory; false when the room
// cannot be had.
bool ReserveRegistration();

// Forgets id and its pointer; 0 and unknown ids change nothing.
void UnmapHandle(HandleId id);

// UnmapHandle for an id whose pointer is likely `hint` (the pointer it had
// when its record was made): with the right hint the id's look-up is not
// waited for; with another hint it is UnmapHandle(id).
void UnmapHandleHinted(HandleId id, const void* hint);

// Ask the processor for what a later look-up of id reads, and for what a
// later UnmapHandleHinted(id, hint) reads (a release walking many records
// asks ahead of them); they change nothing.
void PrefetchLookup(HandleId id);
void PrefetchUnmap(HandleId id, const void* hint);

// Number of registered pointers (the start of the search for a new id).
std::size_t RegisteredHandleCount();

// The first id after start that inUse rejects, wrapping from 2147483647 to 1.
// RegisterHandle searches with it; exposed so the wrap can be shown without
// two billion registrations.
HandleId NextFreeId(HandleId start, bool (*inUse)(HandleId id, const void* context), const void* context);

}  // namespace tova
