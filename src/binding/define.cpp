#include "binding/define.h"

#include <algorithm>
#include <cstdio>

#include "binding/buffers.h"
#include "binding/entry_steps.h"
#include "support/command_support.h"
#include "oci/oci_api.h"

namespace tova {
namespace {

// What a define command names besides its host variables.
struct DefineRequest {
  HandleId statementId = 0;
  HandleId defineId = 0;
  HandleId errorId = 0;
  int32_t position = 0;
  int32_t dataType = 0;
  int32_t mode = 0;
};

// Reads the parameters; the host variable references go into parts.
void ReadDefineRequest(const CommandParams& params, int32_t variant, DefineRequest& req, DefineEntry& parts) {
  const bool dual = variant == kDefineByPosDual;
  const int d = dual ? 1 : 0;
  req.statementId = GetLongintParam(params, 1);
  req.defineId = GetLongintParam(params, 2);
  req.errorId = GetLongintParam(params, 3);
  req.position = GetLongintParam(params, 4);
  CopyEntryVariables(params, dual, parts);
  req.dataType = GetLongintParam(params, 6 + d);
  req.mode = GetLongintParam(params, 10 + d);
}

// Indicator, length and return-code arrays. A long column fetched whole
// needs its actual length to reach a host BLOB with the bytes it holds:
// without a host length variable the plugin keeps the lengths. False when
// memory runs out (parts holds what was had).
bool AllocateDefineArrays(DefineEntry& parts, int32_t count, int32_t dataType, bool dynamic, int32_t elementSize) {
  bool ok = AllocateEntryArrays(parts, count);
  if (IsLongType(dataType) && !dynamic && parts.lengthVar == nullptr && elementSize <= kShortLengthLimit) {
    parts.ownLengths = AllocateShortArray(count);
    if (parts.ownLengths == nullptr) ok = false;
  }
  return ok;
}

}  // namespace

void DefineCommand(CommandParams& params, int32_t variant) {
  DefineRequest req;
  DefineEntry parts;
  ReadDefineRequest(params, variant, req, parts);

  HandleRecord* record = StatementRecordOf(req.statementId);
  OCIDefine* defineHandle = static_cast<OCIDefine*>(
      EntryHandleOfId(record, req.statementId, req.defineId, kDefineKind, record != nullptr ? record->defines : nullptr,
                      [](const DefineEntry& e) { return e.defineHandle; }));

  const ValueBuffer vb = AllocateEntryBuffer(parts, req.dataType);
  if (vb.elementCount == 0 || vb.buffer == nullptr || record == nullptr) {
    char key[16];
    std::snprintf(key, sizeof key, "%d", static_cast<int>(req.position));
    NoteEntryRefusal("define", key, record != nullptr, vb, req.dataType);
    AbandonEntry(params, parts, OCI_ERROR, 0);
    return;
  }
  const int32_t count = vb.elementCount;
  const bool dynamic = req.mode == OCI_DYNAMIC_FETCH && IsLongType(req.dataType);
  if (!AllocateDefineArrays(parts, count, req.dataType, dynamic, vb.elementSize)) {
    NoteRefusal("no memory for the arrays of define %d", static_cast<int>(req.position));
    AbandonEntry(params, parts, OCI_ERROR, 0);
    return;
  }
  // Memory for the entry, its handle's id and record is had before OCI
  // holds the buffers: once it does, nothing may fail and free them.
  if (!ReserveEntry(kDefineKind) || !ReserveRegistration()) {
    NoteRefusal("no memory to record define %d", static_cast<int>(req.position));
    AbandonEntry(params, parts, OCI_ERROR, 0);
    return;
  }

  // Long columns in dynamic fetch may be of any length.
  const int32_t elementSize = vb.hostSlot > 0 && vb.hostSlot < vb.elementSize ? vb.hostSlot : vb.elementSize;
  int32_t ociSize = elementSize == kLocatorSlot ? kLocatorPointerSize : elementSize;
  if (dynamic) ociSize = kDynamicFetchSize;
  OCIStmt* statement = static_cast<OCIStmt*>(LookupHandle(req.statementId));
  OCIError* error = static_cast<OCIError*>(LookupHandle(req.errorId));
  sword status = oci::OCIDefineByPos(statement, &defineHandle, error, static_cast<ub4>(req.position), parts.buffer,
                                     ociSize, static_cast<ub2>(req.dataType), parts.indicators,
                                     parts.lengths != nullptr ? parts.lengths : parts.ownLengths, parts.returnCodes,
                                     static_cast<ub4>(req.mode));
  if (!OciSucceeded(status)) {  // rejected: nothing survives
    AbandonEntry(params, parts, status, req.errorId);
    return;
  }
  parts.elementCount = count;
  parts.elementSize = elementSize;
  parts.dataType = req.dataType;
  parts.dynamicFetch = dynamic ? 1 : 0;
  auto add = [&](DefineEntry& e) { return AddDefineEntry(record, req.position, e); };
  if (RecordEntry(params, req.statementId, kDefineKind, defineHandle, &DefineEntry::defineHandle, parts, OCI_ERROR,
                  add) == nullptr) {
    return;
  }

  if (dynamic) status = oci::OCIDefineDynamic(defineHandle, error, nullptr, DefineCallback);
  FinishCommand(params, status, req.errorId);
}

sb4 DefineCallback(void* context, OCIDefine* define, ub4 iteration, void** buffer, ub4** pieceLength, ub1* piece,
                   void** indicator, ub2** returnCode) {
  HandleRecord* statement = StatementOfEntryHandle(define, kDefineKind);
  if (statement == nullptr) return OCI_INVALID_HANDLE;
  DefineEntry* entry = statement->defines;
  while (entry != nullptr && entry->defineHandle != define) entry = entry->next;
  if (entry == nullptr) return OCI_INVALID_HANDLE;

  if (piece != nullptr && *piece == OCI_FIRST_PIECE) {
    // The room for the first piece is what the last value took, never more
    // than the buffer holds.
    if (entry->elementSize <= 0 || static_cast<std::size_t>(entry->elementSize) > entry->bufferSize) {
      entry->elementSize = static_cast<int32_t>(std::min<std::size_t>(entry->bufferSize, kDynamicFetchSize));
    }
    if (pieceLength != nullptr) *pieceLength = reinterpret_cast<ub4*>(&entry->elementSize);
    if (indicator != nullptr) *indicator = entry->indicators;
    if (returnCode != nullptr) *returnCode = entry->returnCodes;
    if (buffer != nullptr) *buffer = entry->buffer;
    entry->received = 0;
  } else {
    // The next piece is as large as everything received so far, at most
    // 1 MiB; the buffer grows to hold it and keeps what it holds.
    const uint32_t last = entry->elementSize > 0 ? static_cast<uint32_t>(entry->elementSize) : 0;
    entry->received += last;
    uint32_t next = std::min(entry->received, kMaxDefinePiece);
    if (next == 0) next = kDefaultLongSize;  // nothing received yet: never offer an empty piece
    const std::size_t need = static_cast<std::size_t>(entry->received) + next;
    if (need > entry->bufferSize) {
      uint8_t* grown = GrowBindingMemory(entry->buffer, need);
      if (grown == nullptr) return OCI_ERROR;
      entry->buffer = grown;
      entry->bufferSize = need;
    }
    entry->elementSize = static_cast<int32_t>(next);
    if (buffer != nullptr) *buffer = entry->buffer + entry->received;
  }
  HostYield();
  return OCI_CONTINUE;
}

namespace cmd {

void OCIDefineByPos(CommandParams& params, int32_t) { DefineCommand(params, kDefineByPos); }
void OCIDefineByPosDual(CommandParams& params, int32_t) { DefineCommand(params, kDefineByPosDual); }

}  // namespace cmd
}  // namespace tova
