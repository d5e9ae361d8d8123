#pragma once
// Per-id bookkeeping: what kind of OCI handle an id stands for, which id it
// was created from, and for statements the bind and define entries that tie
// host variables to statement buffers.
#include <cstddef>
#include <cstdint>

#include "host/variables.h"
#include "registry/handle_registry.h"

namespace tova {

constexpr int32_t kRecordBuckets = 256;
constexpr int32_t kStatementKind = 4;  // OCI_HTYPE_STMT
constexpr int32_t kBindKind = 5;       // OCI_HTYPE_BIND
constexpr int32_t kDefineKind = 6;     // OCI_HTYPE_DEFINE
constexpr int32_t kStillExecuting = -3123;
constexpr std::size_t kBindNameSize = 260;

struct BindEntry {
  HostVariableRef* valueVar = nullptr;
  HostVariableRef* secondVar = nullptr;
  uint8_t copyOut = 0;
  uint8_t copyIn = 0;
  uint8_t* buffer = nullptr;   // malloc'ed
  std::size_t bufferSize = 0;  // bytes in buffer (elementSize may be capped below it)
  uint16_t dataType = 0;
  int32_t elementSize = 0;   // bytes per element as told to OCI
  int32_t elementCount = 0;  // elements in buffer and in each array
  HostVariableRef* indicatorVar = nullptr;
  int16_t* indicators = nullptr;  // malloc'ed, elementCount elements
  HostVariableRef* lengthVar = nullptr;
  uint16_t* lengths = nullptr;
  HostVariableRef* returnCodeVar = nullptr;
  uint16_t* returnCodes = nullptr;
  uint16_t* ownLengths = nullptr;  // actual lengths kept by the plugin when the host gives none
  void* bindHandle = nullptr;
  uint32_t remaining = 0;
  uint32_t pieceTotal = 0;  // bytes the piecewise in-bind hands over per execute
  char name[kBindNameSize] = {};
  BindEntry* next = nullptr;
};

struct DefineEntry {
  HostVariableRef* valueVar = nullptr;
  HostVariableRef* secondVar = nullptr;
  uint8_t* buffer = nullptr;   // malloc'ed; the piecewise callback may enlarge it
  std::size_t bufferSize = 0;  // bytes in buffer
  int32_t elementCount = 0;
  int32_t elementSize = 0;
  int32_t dataType = 0;
  HostVariableRef* indicatorVar = nullptr;
  int16_t* indicators = nullptr;
  HostVariableRef* lengthVar = nullptr;
  uint16_t* lengths = nullptr;
  HostVariableRef* returnCodeVar = nullptr;
  uint16_t* returnCodes = nullptr;
  uint16_t* ownLengths = nullptr;  // actual lengths of a long column kept by the plugin when the host gives none
  uint8_t dynamicFetch = 0;        // the column arrives in pieces through the define callback
  void* defineHandle = nullptr;
  uint32_t received = 0;
  int32_t position = 0;
  DefineEntry* next = nullptr;
};

struct HandleRecord {
  HandleRecord* next = nullptr;  // next record of the same bucket (the release order)
  HandleId id = 0;
  int32_t kind = 0;
  DefineEntry* defines = nullptr;
  BindEntry* binds = nullptr;
  char* statementText = nullptr;  // malloc'ed
  int32_t lastStatus = 0;
  HandleId parentId = 0;

  // The table's own links, kept by handle_records.cpp only.
  HandleRecord* prev = nullptr;         // previous record of the same bucket
  HandleRecord* nextSibling = nullptr;  // next record with the same parentId
  HandleRecord* prevSibling = nullptr;
  HandleRecord* cascadeUp = nullptr;  // the record whose release reached this one
  uint64_t sequence = 0;              // creation order: the later, the nearer its bucket's front
  const void* handle = nullptr;       // the id's pointer when the record was made (a hint for the release)
};

// The table finds, adds and removes a record in constant time on average
// (a hash of ids, and for each parent id the list of its children); the 256
// buckets only keep the order in which a release visits records: by bucket
// (id modulo 256), and in a bucket the newest first.

// Kind of id's record (0 when it has none); the record through out when given.
int32_t FindRecord(HandleId id, HandleRecord** out = nullptr);

// Creates the record of id, or updates kind and parent of the existing one.
// False, the table as it was, when memory for it runs out.
bool SetRecord(HandleId id, int32_t kind, HandleId parentId);

// Makes sure that the next SetRecord and, for `kind` kBindKind or
// kDefineKind, the next AddBindEntry or AddDefineEntry need no memory; false
// when it cannot be had. A command that hands OCI its buffers asks first, so
// that nothing fails once OCI holds them.
bool ReserveEntry(int32_t kind);

// Unmaps id and releases its record and every descendant's record, depth
// first, children by bucket and in a bucket newest first; the cascade takes
// no stack per generation. 0 when a record was released, 1 when the id had
// none.
int32_t ReleaseHandle(HandleId id);
void ReleaseChildren(HandleId parentId);
int32_t ReleaseAllRecords();
void ClearRecordTable();
// Number of records in the table.
std::size_t RecordCount();

// Test seam: called with each record's id as its release begins.
using ReleaseObserver = void (*)(HandleId id);
void SetReleaseObserver(ReleaseObserver observer);

// Test seam: lets `n` more record allocations (records and the table's
// growth) succeed, then refuses every later one; negative turns refusing off.
// The refusals are counted from each call on.
void FailRecordAllocationsAfter(int n);
int RecordAllocationFailures();

// Adds an entry to a statement record, replacing the entry with the same key.
// The fields of `values` (variables, buffer, arrays, sizes, handle) pass to
// the new entry; the entry owns them from then on. Returns the new entry, or
// null when the record is missing or no statement, or memory runs out; the
// caller then still owns what it passed.
// A replaced entry whose handle is the new entry's handle keeps that handle's
// id registered: the new entry owns it now.
BindEntry* AddBindEntry(HandleRecord* record, const char* name, int32_t direction, const BindEntry& values);
DefineEntry* AddDefineEntry(HandleRecord* record, int32_t position, const DefineEntry& values);

void ClearBindEntries(HandleRecord* record);
void ClearDefineEntries(HandleRecord* record);
BindEntry* FreeBindEntry(BindEntry* entry);
DefineEntry* FreeDefineEntry(DefineEntry* entry);

// Frees what a not-yet-added entry holds (used by commands on their failure paths).
void FreeBindEntryParts(BindEntry& parts);
void FreeDefineEntryParts(DefineEntry& parts);

void ZeroBindOutputs(HandleRecord* record);
void ZeroDefineBuffers(HandleRecord* record);

}  // namespace tova
