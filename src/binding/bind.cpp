#include "binding/bind.h"

#include <cstdio>
#include <cstring>

#include "binding/buffers.h"
#include "binding/entry_steps.h"
#include "support/command_support.h"
#include "oci/oci_api.h"

namespace tova {
namespace {

// What a bind command names besides its host variables: the statement, the
// bind handle and the error handle, the placeholder (a name or a position;
// the entry's key spells either), the data type, the mode and the direction.
struct BindRequest {
  bool byName = false;
  HandleId statementId = 0;
  HandleId bindId = 0;
  HandleId errorId = 0;
  char key[kBindNameSize] = {};
  char name[kStringStorage] = {};
  int32_t position = 0;
  int32_t dataType = 0;
  int32_t mode = 0;
  int32_t direction = 0;
};

// Reads the parameters; the host variable references go into parts.
void ReadBindRequest(const CommandParams& params, int32_t variant, BindRequest& req, BindEntry& parts) {
  req.byName = variant == kBindByName || variant == kBindByNameDual;
  const bool dual = variant == kBindByNameDual || variant == kBindByPosDual;
  const int d = dual ? 1 : 0;
  req.statementId = GetLongintParam(params, 1);
  req.bindId = GetLongintParam(params, 2);
  req.errorId = GetLongintParam(params, 3);
  if (req.byName) {
    GetStringParam(params, 4, req.name);
    std::snprintf(req.key, sizeof req.key, "%s", req.name);
  } else {
    req.position = GetLongintParam(params, 4);
    std::snprintf(req.key, sizeof req.key, "%d", req.position);
  }
  CopyEntryVariables(params, dual, parts);
  req.dataType = GetLongintParam(params, 6 + d);
  req.mode = GetLongintParam(params, 10 + d);
  req.direction = GetLongintParam(params, 11 + d);
}

// The size of an element as the entry keeps it (capped for the types that
// have a cap) and as OCI is told it (a locator slot passes a pointer).
struct ElementSizes {
  int32_t element;
  int32_t oci;
};

ElementSizes BindElementSizes(const ValueBuffer& vb, int32_t dataType) {
  int32_t element = vb.elementSize;
  if (element > kBindElementCap && !IsUncappedBindType(dataType)) element = kBindElementCap;
  return {element, element == kLocatorSlot ? kLocatorPointerSize : element};
}

// Indicator, length and return-code arrays of count elements; for long
// values without a host length variable the plugin keeps the actual
// lengths itself. False when memory runs out (parts holds what was had).
bool AllocateBindArrays(BindEntry& parts, int32_t count, int32_t dataType, int32_t elementSize) {
  bool ok = AllocateEntryArrays(parts, count);
  if (IsLongType(dataType) && parts.lengthVar == nullptr && elementSize <= kShortLengthLimit) {
    parts.ownLengths = AllocateShortArray(count);
    if (parts.ownLengths == nullptr) return false;
    for (int32_t j = 0; j < count; ++j) parts.ownLengths[j] = static_cast<uint16_t>(elementSize);
  }
  return ok;
}

// OCIBindByName or OCIBindByPos over the entry's buffer and arrays.
sword CallOciBind(const BindRequest& req, OCIBind** bindHandle, const BindEntry& parts, int32_t ociSize) {
  OCIStmt* statement = static_cast<OCIStmt*>(LookupHandle(req.statementId));
  OCIError* error = static_cast<OCIError*>(LookupHandle(req.errorId));
  uint16_t* lengths = parts.lengths != nullptr ? parts.lengths : parts.ownLengths;
  if (req.byName) {
    return oci::OCIBindByName(statement, bindHandle, error, reinterpret_cast<const OraText*>(req.name),
                              static_cast<sb4>(std::strlen(req.name)), parts.buffer, ociSize,
                              static_cast<ub2>(req.dataType), parts.indicators, lengths, parts.returnCodes, 0, nullptr,
                              static_cast<ub4>(req.mode));
  }
  return oci::OCIBindByPos(statement, bindHandle, error, static_cast<ub4>(req.position), parts.buffer, ociSize,
                           static_cast<ub2>(req.dataType), parts.indicators, lengths, parts.returnCodes, 0, nullptr,
                           static_cast<ub4>(req.mode));
}

}  // namespace

void BindCommand(CommandParams& params, int32_t variant) {
  BindRequest req;
  BindEntry parts;
  ReadBindRequest(params, variant, req, parts);

  HandleRecord* record = StatementRecordOf(req.statementId);
  OCIBind* bindHandle = static_cast<OCIBind*>(EntryHandleOfId(record, req.statementId, req.bindId, kBindKind,
                                                              record != nullptr ? record->binds : nullptr,
                                                              [](const BindEntry& e) { return e.bindHandle; }));

  const ValueBuffer vb = AllocateEntryBuffer(parts, req.dataType);
  if (vb.buffer == nullptr || record == nullptr) {
    NoteEntryRefusal("bind", req.key, record != nullptr, vb, req.dataType);
    AbandonEntry(params, parts, OCI_INVALID_HANDLE, 0);
    return;
  }
  const ElementSizes sizes = BindElementSizes(vb, req.dataType);
  const int32_t count = vb.elementCount;
  if (!AllocateBindArrays(parts, count, req.dataType, sizes.element)) {
    NoteRefusal("no memory for the arrays of bind %s", req.key);
    AbandonEntry(params, parts, OCI_INVALID_HANDLE, 0);
    return;
  }
  // Memory for the entry, its handle's id and record is had before OCI
  // holds the buffers: once it does, nothing may fail and free them.
  if (!ReserveEntry(kBindKind) || !ReserveRegistration()) {
    NoteRefusal("no memory to record bind %s", req.key);
    AbandonEntry(params, parts, OCI_INVALID_HANDLE, 0);
    return;
  }

  sword status = CallOciBind(req, &bindHandle, parts, sizes.oci);
  if (!OciSucceeded(status)) {  // rejected: nothing survives
    AbandonEntry(params, parts, status, req.errorId);
    return;
  }
  parts.dataType = static_cast<uint16_t>(req.dataType);
  parts.elementSize = sizes.element;
  parts.elementCount = count;
  BindEntry* entry =
      RecordEntry(params, req.statementId, kBindKind, bindHandle, &BindEntry::bindHandle, parts, OCI_INVALID_HANDLE,
                  [&](BindEntry& e) { return AddBindEntry(record, req.key, req.direction, e); });
  if (entry == nullptr) return;
  entry->pieceTotal = sizes.element > 0 ? static_cast<uint32_t>(sizes.element) : 0;
  entry->remaining = entry->pieceTotal;

  // Long values at execute time come in pieces.
  if (req.mode == OCI_DATA_AT_EXEC && IsLongType(req.dataType)) {
    OCIError* error = static_cast<OCIError*>(LookupHandle(req.errorId));
    status = oci::OCIBindDynamic(bindHandle, error, nullptr, InBindCallback, nullptr, nullptr);
  }
  FinishCommand(params, status, req.errorId);
}

sb4 InBindCallback(void* context, OCIBind* bind, ub4 iteration, ub4 index, void** buffer, ub4* pieceLength, ub1* piece,
                   void** indicator) {
  HandleRecord* statement = StatementOfEntryHandle(bind, kBindKind);
  if (statement == nullptr) return OCI_INVALID_HANDLE;
  BindEntry* entry = statement->binds;
  while (entry != nullptr && entry->bindHandle != bind) entry = entry->next;
  if (entry == nullptr) return OCI_INVALID_HANDLE;

  if (indicator != nullptr) *indicator = entry->indicators;
  const uint32_t offset = entry->pieceTotal - entry->remaining;
  if (buffer != nullptr) *buffer = entry->buffer + offset;
  uint32_t length;
  if (entry->remaining < kInBindPieceSize) {
    length = entry->remaining;
    if (piece != nullptr) *piece = OCI_LAST_PIECE;
    entry->remaining = 0;
  } else {
    length = kInBindPieceSize;
    entry->remaining -= kInBindPieceSize;
  }
  if (pieceLength != nullptr) *pieceLength = length;
  HostYield();
  return OCI_CONTINUE;
}

namespace cmd {

void OCIBindByName(CommandParams& params, int32_t) { BindCommand(params, kBindByName); }
void OCIBindByPos(CommandParams& params, int32_t) { BindCommand(params, kBindByPos); }
void OCIBindByNameDual(CommandParams& params, int32_t) { BindCommand(params, kBindByNameDual); }
void OCIBindByPosDual(CommandParams& params, int32_t) { BindCommand(params, kBindByPosDual); }

}  // namespace cmd
}  // namespace tova
