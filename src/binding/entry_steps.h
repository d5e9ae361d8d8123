#pragma once
// Steps that the bind and define commands share while they build an entry
// (BindEntry or DefineEntry): the copies of its host variable references,
// its value buffer, its indicator, length and return-code arrays, the id of
// its OCI handle, and giving everything back when the command fails; and,
// for the piecewise callbacks, the statement an entry's handle belongs to.
#include <cstddef>
#include <cstdint>

#include "binding/buffers.h"
#include "host/diagnostics.h"
#include "host/error_handler.h"
#include "host/params.h"
#include "host/variables.h"
#include "registry/handle_records.h"
#include "registry/handle_registry.h"

namespace tova {

// Copies of the host variable references that a bind or define names: the
// value at parameter 5, for a dual command the second value at 6, then the
// indicator, length and return-code variables at 7 to 9, one later for a
// dual command (the data type comes before them).
template <class Entry>
void CopyEntryVariables(const CommandParams& params, bool dual, Entry& parts) {
  const int d = dual ? 1 : 0;
  parts.valueVar = CopyVariableRef(GetPointerParameter(params, 5));
  if (dual) parts.secondVar = CopyVariableRef(GetPointerParameter(params, 6));
  parts.indicatorVar = CopyVariableRef(GetPointerParameter(params, 7 + d));
  parts.lengthVar = CopyVariableRef(GetPointerParameter(params, 8 + d));
  parts.returnCodeVar = CopyVariableRef(GetPointerParameter(params, 9 + d));
}

// The value buffer for the entry's value variable under dataType; the
// entry holds it (null when there is none).
template <class Entry>
ValueBuffer AllocateEntryBuffer(Entry& parts, int32_t dataType) {
  ValueBuffer vb = AllocateValueBuffer(parts.valueVar, dataType);
  parts.buffer = vb.buffer;
  parts.bufferSize = vb.bufferSize;
  return vb;
}

// Indicator, length and return-code arrays of `count` elements for the
// variables the host gave; false when one of them cannot be obtained (the
// entry holds those that could, for FreeEntryParts).
template <class Entry>
bool AllocateEntryArrays(Entry& parts, int32_t count) {
  bool ok = true;
  auto make = [&](const HostVariableRef* var) -> uint16_t* {
    if (var == nullptr) return nullptr;
    uint16_t* a = AllocateShortArray(count);
    if (a == nullptr) ok = false;
    return a;
  };
  parts.indicators = reinterpret_cast<int16_t*>(make(parts.indicatorVar));
  parts.lengths = make(parts.lengthVar);
  parts.returnCodes = make(parts.returnCodeVar);
  return ok;
}

// The statement record of `id`; null when the id has no record or its
// record is of another kind. A bind or define on anything but a statement
// goes no further than this: OCI would hold buffers that no statement keeps.
inline HandleRecord* StatementRecordOf(HandleId id) {
  HandleRecord* record = nullptr;
  return FindRecord(id, &record) == kStatementKind ? record : nullptr;
}

inline void FreeEntryParts(BindEntry& parts) { FreeBindEntryParts(parts); }
inline void FreeEntryParts(DefineEntry& parts) { FreeDefineEntryParts(parts); }

// The OCI handle a bind or define command may pass on for `id`: only the
// handle of one of the statement's own entries (an id whose record is an
// entry of another kind, or of another statement, or no entry at all, goes
// as a new bind or define). `handleOf` gives an entry's handle.
template <class Entry, class HandleOf>
void* EntryHandleOfId(const HandleRecord* statement, HandleId statementId, HandleId id, int32_t kind,
                      const Entry* entries, HandleOf handleOf) {
  if (statement == nullptr || id == 0) return nullptr;
  HandleRecord* own = nullptr;
  if (FindRecord(id, &own) != kind || own->parentId != statementId) return nullptr;
  void* handle = LookupHandle(id);
  if (handle == nullptr) return nullptr;
  for (const Entry* e = entries; e != nullptr; e = e->next) {
    if (handleOf(*e) == handle) return handle;
  }
  return nullptr;
}

// The id of the handle that OCI bound or defined through, recorded as a
// child of the statement. `fresh` when the id was issued now; a handle that
// had an id already (a rebind through it) keeps it. An id whose record is
// not an entry of `kind` under this statement is never made one: `id` is
// then 0 (and an id issued now is given back).
struct EntryHandleId {
  HandleId id = 0;
  bool fresh = false;
  bool clash = false;  // the handle's id stands for a record of another kind or statement
};

inline EntryHandleId RegisterEntryHandle(const void* handle, int32_t kind, HandleId statementId) {
  EntryHandleId out;
  const std::size_t registeredBefore = RegisteredHandleCount();
  out.id = RegisterHandle(handle);
  out.fresh = RegisteredHandleCount() > registeredBefore;
  if (out.id == 0) return out;
  HandleRecord* existing = nullptr;
  const int32_t existingKind = FindRecord(out.id, &existing);
  if (existing != nullptr && (existingKind != kind || existing->parentId != statementId)) {
    NoteRefusal("OCI returned a handle whose id %d stands for a record of kind %d", static_cast<int>(out.id),
                static_cast<int>(existingKind));
    if (out.fresh) UnmapHandle(out.id);
    out.id = 0;
    out.fresh = false;
    out.clash = true;
    return out;
  }
  SetRecord(out.id, kind, statementId);
  return out;
}

// Says why a bind or define (`what` with its key) got no value buffer.
inline void NoteEntryRefusal(const char* what, const char* key, bool hasRecord, const ValueBuffer& vb,
                             int32_t dataType) {
  if (!DiagnosticsOn()) return;
  if (!hasRecord) {
    NoteRefusal("%s %s: the statement id has no statement record", what, key);
  } else if (!vb.listed) {
    NoteRefusal("%s %s: host value kind %d and data type %d are not a mapped pair", what, key,
                static_cast<int>(vb.kind), static_cast<int>(dataType));
  } else if (vb.elementCount <= 0) {
    NoteRefusal("%s %s: the host array is empty", what, key);
  } else {
    NoteRefusal("%s %s: no memory for a buffer of %d x %d bytes", what, key, static_cast<int>(vb.elementCount),
                static_cast<int>(vb.elementSize));
  }
}

// Fails the command after freeing what the not-yet-added entry holds.
template <class Entry>
void AbandonEntry(CommandParams& params, Entry& parts, int32_t status, HandleId errorId) {
  FreeEntryParts(parts);
  FailCommand(params, status, errorId);
}

// The same once its handle has an id: an id issued for this entry goes too.
template <class Entry>
void AbandonEntry(CommandParams& params, Entry& parts, EntryHandleId handle, int32_t status, HandleId errorId) {
  FreeEntryParts(parts);
  if (handle.fresh) ReleaseHandle(handle.id);
  FailCommand(params, status, errorId);
}

// Registers the handle OCI gave an entry (its field `handleOf` in parts) and
// records the entry through add(parts), which gives the entry or null; a
// rebind or redefine through the handle of the entry it replaces keeps that
// handle's id, which goes into parameter 2. Null when the command has failed
// with failStatus instead. OCI holds the buffers by now: on a clash they stay
// with an entry of no handle until the statement's entries go.
template <class Entry, class Add>
Entry* RecordEntry(CommandParams& params, HandleId statementId, int32_t kind, void* handle, void* Entry::*handleOf,
                   Entry& parts, int32_t failStatus, Add add) {
  const EntryHandleId handleId = RegisterEntryHandle(handle, kind, statementId);
  parts.*handleOf = handle;
  if (handleId.clash) {
    parts.*handleOf = nullptr;
    if (add(parts) == nullptr) FreeEntryParts(parts);
    FailCommand(params, failStatus, 0);
    return nullptr;
  }
  Entry* entry = handleId.id != 0 ? add(parts) : nullptr;
  if (entry == nullptr) {
    AbandonEntry(params, parts, handleId, failStatus, 0);
    return nullptr;
  }
  SetLongintParam(params, 2, handleId.id);
  return entry;
}

// The statement record that a bind or define handle belongs to; null when
// the handle has no record of `kind` or its statement has none.
inline HandleRecord* StatementOfEntryHandle(const void* handle, int32_t kind) {
  HandleRecord* own = nullptr;
  if (FindRecord(RegisterHandle(handle), &own) != kind) return nullptr;
  HandleRecord* statement = nullptr;
  if (FindRecord(own->parentId, &statement) == 0) return nullptr;
  return statement;
}

}  // namespace tova
