#include "registry/handle_records.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "host/variables.h"

namespace tova {
namespace {

HandleRecord* gBuckets[kRecordBuckets] = {};

HandleRecord*& BucketOf(HandleId id) {
  // Ids are positive when issued; the modulo keeps any other value in range.
  int32_t b = id % kRecordBuckets;
  if (b < 0) b += kRecordBuckets;
  return gBuckets[b];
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

// Frees what a record owns, then releases its children, then the record.
// Text and entries are freed whatever the kind is now: a later SetRecord may
// have changed the kind of a statement that still holds them.
void ReleaseRecord(HandleRecord* record) {
  std::free(record->statementText);
  record->statementText = nullptr;
  FreeBindList(record);
  FreeDefineList(record);
  ReleaseChildren(record->id);
  delete record;
}

void ReleaseEntryHandle(void* handle) {
  if (handle != nullptr) ReleaseHandle(RegisterHandle(handle));
}

// Frees what a bind or define entry owns besides its handle: the variable
// copies, the buffer and the indicator, length and return-code arrays.
template <class Entry>
void FreeParts(Entry& parts) {
  for (HostVariableRef** v : {&parts.valueVar, &parts.secondVar, &parts.indicatorVar, &parts.lengthVar,
                              &parts.returnCodeVar}) {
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
  HandleRecord* r = BucketOf(id);
  while (r != nullptr && r->id != id) r = r->next;
  if (out != nullptr) *out = r;
  return r == nullptr ? 0 : r->kind;
}

void SetRecord(HandleId id, int32_t kind, HandleId parentId) {
  HandleRecord* r = nullptr;
  FindRecord(id, &r);
  // A record of kind 0 is updated as well: a second record for the same id
  // would outlive the release of the first and, through its parent, later
  // release the id again after it has been issued to another handle.
  if (r != nullptr) {
    r->kind = kind;
    r->parentId = parentId;
    return;
  }
  auto* made = new (std::nothrow) HandleRecord;
  if (made == nullptr) return;
  made->id = id;
  made->kind = kind;
  made->parentId = parentId;
  HandleRecord*& head = BucketOf(id);
  made->next = head;
  head = made;
}

int32_t ReleaseHandle(HandleId id) {
  UnmapHandle(id);
  if (id == 0) return 1;
  HandleRecord** link = &BucketOf(id);
  while (*link != nullptr && (*link)->id != id) link = &(*link)->next;
  if (*link == nullptr) return 1;
  HandleRecord* record = *link;
  *link = record->next;
  ReleaseRecord(record);
  return 0;
}

void ReleaseChildren(HandleId parentId) {
  if (parentId == 0) return;
  for (int32_t b = 0; b < kRecordBuckets; ++b) {
    // An inner release may unlink any record of any bucket, including the one
    // the walk stands on, so restart the bucket after every release.
    bool released = true;
    while (released) {
      released = false;
      for (HandleRecord* r = gBuckets[b]; r != nullptr; r = r->next) {
        if (r->parentId == parentId) {
          ReleaseHandle(r->id);
          released = true;
          break;
        }
      }
    }
  }
}

int32_t ReleaseAllRecords() {
  int32_t count = 0;
  for (int32_t b = 0; b < kRecordBuckets; ++b) {
    while (gBuckets[b] != nullptr) {
      HandleRecord* record = gBuckets[b];
      gBuckets[b] = record->next;
      ++count;
      ReleaseRecord(record);
    }
  }
  return count;
}

void ClearRecordTable() {
  for (HandleRecord*& head : gBuckets) head = nullptr;
}

BindEntry* AddBindEntry(HandleRecord* record, const char* name, int32_t direction,
                        const BindEntry& values) {
  if (record == nullptr || record->kind != kStatementKind) return nullptr;
  auto* entry = new (std::nothrow) BindEntry(values);
  if (entry == nullptr) return nullptr;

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
  auto* entry = new (std::nothrow) DefineEntry(values);
  if (entry == nullptr) return nullptr;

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
