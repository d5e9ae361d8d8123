#include "registry/handle_records.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "host/fault_counter.h"
#include "host/variables.h"
#include "registry/flat_map.h"

namespace tova {
namespace {

// ---- allocation ----

FaultCounter gAllocationFaults;

// One of each kept ready by ReserveEntry, taken before anything new is
// allocated.
HandleRecord* gSpareRecord = nullptr;
BindEntry* gSpareBind = nullptr;
DefineEntry* gSpareDefine = nullptr;

template <class T>
T* Take(T*& spare) {
  T* made = spare;
  spare = nullptr;
  if (made == nullptr && gAllocationFaults.Allow()) made = new (std::nothrow) T;
  return made;
}

template <class T>
bool KeepSpare(T*& spare) {
  if (spare == nullptr && gAllocationFaults.Allow()) spare = new (std::nothrow) T;
  return spare != nullptr;
}

// ---- release order: 256 buckets, newest first ----

HandleRecord* gBuckets[kRecordBuckets] = {};
uint64_t gSequence = 0;

int32_t BucketIndex(HandleId id) {
  // Ids are positive when issued; the modulo keeps any other value in range.
  int32_t b = id % kRecordBuckets;
  return b < 0 ? b + kRecordBuckets : b;
}

void LinkBucket(HandleRecord* r) {
  HandleRecord*& head = gBuckets[BucketIndex(r->id)];
  r->prev = nullptr;
  r->next = head;
  if (head != nullptr) head->prev = r;
  head = r;
}

void UnlinkBucket(HandleRecord* r) {
  if (r->prev != nullptr) {
    r->prev->next = r->next;
  } else {
    gBuckets[BucketIndex(r->id)] = r->next;
  }
  if (r->next != nullptr) r->next->prev = r->prev;
  r->next = r->prev = nullptr;
}

// ---- the hash of ids: open addressing, linear probing ----

// One slot per id that has a record or children (or both).
struct Slot {
  HandleRecord* record;
  HandleRecord* firstChild;  // records whose parentId is this id
  HandleId id;
  bool used;
  bool childrenOrdered;  // firstChild's list is newest first
};

Slot* gSlots = nullptr;
std::size_t gCapacity = 0;  // a power of two, or 0
std::size_t gUsed = 0;
std::size_t gRecords = 0;

std::size_t Home(HandleId id) { return IdHome(id, gCapacity); }

Slot* FindSlot(HandleId id) {
  if (gCapacity == 0) return nullptr;
  for (std::size_t i = Home(id);; i = (i + 1) & (gCapacity - 1)) {
    Slot& s = gSlots[i];
    if (!s.used) return nullptr;
    if (s.id == id) return &s;
  }
}

// Makes room for `more` new slots (load at most 3/4); false when memory runs out.
bool Reserve(std::size_t more) {
  if ((gUsed + more) * 4 <= gCapacity * 3) return true;
  std::size_t capacity = gCapacity == 0 ? 64 : gCapacity * 2;
  while ((gUsed + more) * 4 > capacity * 3) capacity *= 2;
  if (!gAllocationFaults.Allow()) return false;
  auto* slots = static_cast<Slot*>(platform::AllocateTable(capacity * sizeof(Slot)));
  if (slots == nullptr) return false;
  Slot* old = gSlots;
  const std::size_t oldCapacity = gCapacity;
  gSlots = slots;
  gCapacity = capacity;
  for (std::size_t i = 0; i < oldCapacity; ++i) {
    if (!old[i].used) continue;
    std::size_t j = Home(old[i].id);
    while (gSlots[j].used) j = (j + 1) & (gCapacity - 1);
    gSlots[j] = old[i];
  }
  platform::FreeTable(old, oldCapacity * sizeof(Slot));
  return true;
}

// The slot of id, made when missing; room must have been reserved.
Slot* SlotFor(HandleId id) {
  std::size_t i = Home(id);
  for (;; i = (i + 1) & (gCapacity - 1)) {
    Slot& s = gSlots[i];
    if (!s.used) break;
    if (s.id == id) return &s;
  }
  gSlots[i] = Slot{nullptr, nullptr, id, true, true};
  ++gUsed;
  return &gSlots[i];
}

// Empties a slot that holds neither a record nor children, shifting the
// probe sequence back over it (no tombstones).
void DropIfEmpty(Slot* s) {
  if (s == nullptr || s->record != nullptr || s->firstChild != nullptr) return;
  std::size_t i = static_cast<std::size_t>(s - gSlots);
  const std::size_t mask = gCapacity - 1;
  for (std::size_t j = (i + 1) & mask; gSlots[j].used; j = (j + 1) & mask) {
    const std::size_t home = Home(gSlots[j].id);
    // Slot j may move to i when its home does not lie cyclically in (i, j].
    const bool stays = i <= j ? (home > i && home <= j) : (home > i || home <= j);
    if (!stays) {
      gSlots[i] = gSlots[j];
      i = j;
    }
  }
  gSlots[i].used = false;
  --gUsed;
}

void DropIfEmpty(HandleId id) { DropIfEmpty(FindSlot(id)); }

// ---- children of an id ----

void LinkChild(Slot* parent, HandleRecord* r) {
  HandleRecord* head = parent->firstChild;
  if (head != nullptr && head->sequence > r->sequence) parent->childrenOrdered = false;
  r->prevSibling = nullptr;
  r->nextSibling = head;
  if (head != nullptr) head->prevSibling = r;
  parent->firstChild = r;
}

void UnlinkChild(HandleRecord* r) {
  if (r->parentId == 0) return;
  if (r->nextSibling != nullptr) r->nextSibling->prevSibling = r->prevSibling;
  if (r->prevSibling != nullptr) {
    r->prevSibling->nextSibling = r->nextSibling;
  } else {
    // The first child: its parent's slot changes, and goes with the last child.
    Slot* parent = FindSlot(r->parentId);
    if (parent != nullptr) {
      parent->firstChild = r->nextSibling;
      DropIfEmpty(parent);
    }
  }
  r->nextSibling = r->prevSibling = nullptr;
}

// Sorts a singly linked list (through nextSibling) newest first; merge sort,
// no memory taken.
HandleRecord* SortNewestFirst(HandleRecord* list, std::size_t n) {
  if (n <= 1) return list;
  HandleRecord* right = list;
  for (std::size_t k = 1; k < n / 2; ++k) right = right->nextSibling;
  HandleRecord* second = right->nextSibling;
  right->nextSibling = nullptr;
  HandleRecord* a = SortNewestFirst(list, n / 2);
  HandleRecord* b = SortNewestFirst(second, n - n / 2);
  HandleRecord head;
  HandleRecord* tail = &head;
  while (a != nullptr && b != nullptr) {
    HandleRecord*& pick = a->sequence > b->sequence ? a : b;
    tail->nextSibling = pick;
    tail = pick;
    pick = pick->nextSibling;
  }
  tail->nextSibling = a != nullptr ? a : b;
  return head.nextSibling;
}

// Puts the children of id in release order: newest first (already so unless
// a record changed parent), then grouped by bucket keeping that order.
void OrderChildren(HandleId id) {
  Slot* parent = FindSlot(id);
  if (parent == nullptr || parent->firstChild == nullptr || parent->firstChild->nextSibling == nullptr) return;
  HandleRecord* list = parent->firstChild;
  std::size_t n = 0;
  for (HandleRecord* r = list; r != nullptr; r = r->nextSibling) ++n;
  if (!parent->childrenOrdered) list = SortNewestFirst(list, n);
  HandleRecord* heads[kRecordBuckets] = {};
  HandleRecord* tails[kRecordBuckets] = {};
  for (HandleRecord* r = list; r != nullptr;) {
    HandleRecord* following = r->nextSibling;
    const int32_t b = BucketIndex(r->id);
    r->nextSibling = nullptr;
    r->prevSibling = tails[b];  // a bucket's first record gets its link below
    if (tails[b] == nullptr) {
      heads[b] = r;
    } else {
      tails[b]->nextSibling = r;
    }
    tails[b] = r;
    r = following;
  }
  HandleRecord* first = nullptr;
  HandleRecord* last = nullptr;
  for (int32_t b = 0; b < kRecordBuckets; ++b) {
    if (heads[b] == nullptr) continue;
    if (last == nullptr) {
      first = heads[b];
    } else {
      last->nextSibling = heads[b];
    }
    heads[b]->prevSibling = last;
    last = tails[b];
  }
  parent->firstChild = first;
  // The list is in release order now, not newest first: a later re-parented
  // record is caught by LinkChild, and a later sort starts from here.
  parent->childrenOrdered = false;
}

// ---- records in and out of the table ----

ReleaseObserver gObserver = nullptr;

void Released(const HandleRecord* r) {
  if (gObserver != nullptr) gObserver(r->id);
}

// Takes a record out of the hash, its bucket and its parent's children;
// true when records whose parent is its id remain.
bool Detach(HandleRecord* r) {
  UnlinkBucket(r);
  UnlinkChild(r);
  --gRecords;
  Slot* s = FindSlot(r->id);
  if (s == nullptr) return false;
  if (s->record == r) s->record = nullptr;
  const bool children = s->firstChild != nullptr;
  DropIfEmpty(s);
  return children;
}

void FreeBindList(HandleRecord* record) {
  BindEntry* e = record->binds;
  record->binds = nullptr;
  while (e != nullptr) e = FreeBindEntry(e);
}

void FreeDefineList(HandleRecord* record) {
  DefineEntry* e = record->defines;
  record->defines = nullptr;
  while (e != nullptr) e = FreeDefineEntry(e);
}

// What a record owns: its text and entries. Text and entries are freed
// whatever the kind is now: a later SetRecord may have changed the kind of a
// statement that still holds them.
void FreeOwned(HandleRecord* record) {
  std::free(record->statementText);
  record->statementText = nullptr;
  FreeBindList(record);
  FreeDefineList(record);
}

// The siblings after r are released next, in their order: what their
// release reads is asked of memory a few records ahead, each step reading
// only what an earlier step asked for (a release of many records is
// otherwise bound by the wait for each of them).
void PrefetchSiblings(const HandleRecord* r) {
  const HandleRecord* first = r->nextSibling;
  if (first == nullptr) return;
  const HandleRecord* second = first->nextSibling;
  if (second == nullptr) return;
  const HandleRecord* third = second->nextSibling;
  if (third == nullptr) return;
  PrefetchUnmap(third->id, third->handle);
  __builtin_prefetch(&gSlots[Home(third->id)]);
  if (third->nextSibling != nullptr) __builtin_prefetch(third->nextSibling);
}

// Releases the descendants of a detached record whose own parts are freed,
// then the record: depth first, each child in release order, the way back
// up kept in the records themselves (no recursion, no memory taken).
void ReleaseDescendants(HandleRecord* root) {
  HandleRecord* current = root;
  OrderChildren(current->id);
  for (;;) {
    Slot* s = FindSlot(current->id);
    HandleRecord* child = s != nullptr ? s->firstChild : nullptr;
    if (child != nullptr) {
      PrefetchSiblings(child);
      UnmapHandleHinted(child->id, child->handle);
      const bool parent = Detach(child);
      Released(child);
      FreeOwned(child);
      if (!parent) {
        delete child;  // a leaf: no children to come (a release makes no records)
        continue;
      }
      child->cascadeUp = current;
      current = child;
      OrderChildren(current->id);
      continue;
    }
    HandleRecord* up = current->cascadeUp;
    const bool done = current == root;
    delete current;
    if (done) return;
    current = up;
  }
}

void ReleaseEntryHandle(void* handle) {
  if (handle != nullptr) ReleaseHandle(RegisterHandle(handle));
}

// Frees what a bind or define entry owns besides its handle: the variable
// copies, the buffer and the indicator, length and return-code arrays.
template <class Entry>
void FreeParts(Entry& parts) {
  for (HostVariableRef** v :
       {&parts.valueVar, &parts.secondVar, &parts.indicatorVar, &parts.lengthVar, &parts.returnCodeVar}) {
    FreeVariableRef(*v);
    *v = nullptr;
  }
  std::free(parts.buffer);
  std::free(parts.indicators);
  std::free(parts.lengths);
  std::free(parts.returnCodes);
  std::free(parts.ownLengths);
  parts.buffer = nullptr;
  parts.indicators = nullptr;
  parts.lengths = nullptr;
  parts.returnCodes = nullptr;
  parts.ownLengths = nullptr;
}

}  // namespace

int32_t FindRecord(HandleId id, HandleRecord** out) {
  Slot* s = FindSlot(id);
  HandleRecord* r = s != nullptr ? s->record : nullptr;
  if (out != nullptr) *out = r;
  return r == nullptr ? 0 : r->kind;
}

bool SetRecord(HandleId id, int32_t kind, HandleId parentId) {
  // Room for the id's slot and its parent's, before anything changes.
  if (!Reserve(2)) return false;
  Slot* own = SlotFor(id);
  // A record of kind 0 is updated as well: a second record for the same id
  // would outlive the release of the first and, through its parent, later
  // release the id again after it has been issued to another handle.
  if (HandleRecord* r = own->record) {
    r->kind = kind;
    if (r->parentId != parentId) {
      UnlinkChild(r);
      r->parentId = parentId;
      if (parentId != 0) LinkChild(SlotFor(parentId), r);
    }
    return true;
  }
  HandleRecord* made = Take(gSpareRecord);
  if (made == nullptr) {
    DropIfEmpty(id);
    return false;
  }
  *made = HandleRecord{};
  made->id = id;
  made->kind = kind;
  made->parentId = parentId;
  made->sequence = ++gSequence;
  made->handle = LookupHandle(id);
  own->record = made;
  ++gRecords;
  LinkBucket(made);
  if (parentId != 0) LinkChild(SlotFor(parentId), made);
  return true;
}

bool ReserveEntry(int32_t kind) {
  if (!Reserve(2) || !KeepSpare(gSpareRecord)) return false;
  if (kind == kBindKind) return KeepSpare(gSpareBind);
  if (kind == kDefineKind) return KeepSpare(gSpareDefine);
  return true;
}

int32_t ReleaseHandle(HandleId id) {
  UnmapHandle(id);
  if (id == 0) return 1;
  HandleRecord* record = nullptr;
  FindRecord(id, &record);
  if (record == nullptr) return 1;
  Detach(record);
  Released(record);
  FreeOwned(record);
  ReleaseDescendants(record);
  return 0;
}

void ReleaseChildren(HandleId parentId) {
  if (parentId == 0) return;
  OrderChildren(parentId);
  for (;;) {
    Slot* s = FindSlot(parentId);
    if (s == nullptr || s->firstChild == nullptr) return;
    ReleaseHandle(s->firstChild->id);
  }
}

int32_t ReleaseAllRecords() {
  int32_t count = 0;
  for (int32_t b = 0; b < kRecordBuckets; ++b) {
    while (gBuckets[b] != nullptr) {
      // The walk's own records keep their ids mapped.
      HandleRecord* record = gBuckets[b];
      ++count;
      Detach(record);
      Released(record);
      FreeOwned(record);
      ReleaseDescendants(record);
    }
  }
  return count;
}

void ClearRecordTable() {
  // Records a previous run left behind are dropped, not freed.
  for (HandleRecord*& head : gBuckets) head = nullptr;
  platform::FreeTable(gSlots, gCapacity * sizeof(Slot));
  gSlots = nullptr;
  gCapacity = 0;
  gUsed = 0;
  gRecords = 0;
}

std::size_t RecordCount() { return gRecords; }

void SetReleaseObserver(ReleaseObserver observer) { gObserver = observer; }

void FailRecordAllocationsAfter(int n) { gAllocationFaults.Arm(n); }

int RecordAllocationFailures() { return gAllocationFaults.failures; }

BindEntry* AddBindEntry(HandleRecord* record, const char* name, int32_t direction, const BindEntry& values) {
  if (record == nullptr || record->kind != kStatementKind) return nullptr;
  BindEntry* entry = Take(gSpareBind);
  if (entry == nullptr) return nullptr;
  *entry = values;

  for (BindEntry** link = &record->binds; *link != nullptr; link = &(*link)->next) {
    if (std::strcmp((*link)->name, name) == 0) {
      BindEntry* old = *link;
      // A rebind through the same handle: the new entry owns its id now.
      if (old->bindHandle == values.bindHandle) old->bindHandle = nullptr;
      *link = FreeBindEntry(old);
      break;
    }
  }

  std::size_t n = std::strlen(name);
  if (n >= kBindNameSize) n = kBindNameSize - 1;
  std::memcpy(entry->name, name, n);
  entry->name[n] = '\0';
  entry->copyOut = (direction == 1 || direction == 2) ? 1 : 0;
  entry->copyIn = (direction == 0 || direction == 2) ? 1 : 0;
  if (entry->buffer == nullptr) entry->elementSize = 0;
  entry->remaining = entry->buffer != nullptr ? static_cast<uint32_t>(entry->elementSize) : 0;
  entry->next = record->binds;
  record->binds = entry;
  record->lastStatus = 0;
  return entry;
}

DefineEntry* AddDefineEntry(HandleRecord* record, int32_t position, const DefineEntry& values) {
  if (record == nullptr || record->kind != kStatementKind) return nullptr;
  DefineEntry* entry = Take(gSpareDefine);
  if (entry == nullptr) return nullptr;
  *entry = values;

  for (DefineEntry** link = &record->defines; *link != nullptr; link = &(*link)->next) {
    if ((*link)->position == position) {
      DefineEntry* old = *link;
      if (old->defineHandle == values.defineHandle) old->defineHandle = nullptr;
      *link = FreeDefineEntry(old);
      break;
    }
  }

  entry->position = position;
  if (entry->buffer == nullptr) entry->elementSize = 0;
  entry->received = 0;
  entry->next = record->defines;
  record->defines = entry;
  return entry;
}

void ClearBindEntries(HandleRecord* record) {
  if (record == nullptr || record->kind != kStatementKind) return;
  FreeBindList(record);
}

void ClearDefineEntries(HandleRecord* record) {
  if (record == nullptr || record->kind != kStatementKind) return;
  FreeDefineList(record);
}

void FreeBindEntryParts(BindEntry& parts) { FreeParts(parts); }

void FreeDefineEntryParts(DefineEntry& parts) { FreeParts(parts); }

BindEntry* FreeBindEntry(BindEntry* entry) {
  BindEntry* next = entry->next;
  FreeBindEntryParts(*entry);
  ReleaseEntryHandle(entry->bindHandle);
  delete entry;
  return next;
}

DefineEntry* FreeDefineEntry(DefineEntry* entry) {
  DefineEntry* next = entry->next;
  FreeDefineEntryParts(*entry);
  ReleaseEntryHandle(entry->defineHandle);
  delete entry;
  return next;
}

void ZeroBindOutputs(HandleRecord* record) {
  if (record == nullptr || record->lastStatus == kStillExecuting) return;
  for (BindEntry* e = record->binds; e != nullptr; e = e->next) {
    if (e->copyIn == 0 && e->buffer != nullptr && e->elementSize > 0) {
      std::size_t n = static_cast<std::size_t>(e->elementSize);
      std::memset(e->buffer, 0, n < e->bufferSize ? n : e->bufferSize);
    }
  }
}

void ZeroDefineBuffers(HandleRecord* record) {
  if (record == nullptr || record->lastStatus == kStillExecuting) return;
  for (DefineEntry* e = record->defines; e != nullptr; e = e->next) {
    if (e->elementCount > 0 && e->elementSize > 0 && e->buffer != nullptr) {
      std::size_t n = static_cast<std::size_t>(e->elementCount) * static_cast<std::size_t>(e->elementSize);
      std::memset(e->buffer, 0, n < e->bufferSize ? n : e->bufferSize);
    }
  }
}

}  // namespace tova
