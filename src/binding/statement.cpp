#include "binding/statement.h"

#include <cstdint>
#include <cstdlib>

#include "binding/buffers.h"
#include "binding/transfer.h"
#include "commands/handle_commands.h"
#include "host/error_handler.h"
#include "oci/oci_api.h"
#include "registry/handle_records.h"
#include "registry/handle_registry.h"

namespace tova::cmd {
namespace {

// Execute and fetch also end normally with no data and still executing.
bool EndsNormally(sword status) {
  return OciSucceeded(status) || status == OCI_NO_DATA || status == OCI_STILL_EXECUTING;
}

// Rows that OCI may move through a statement's buffers: no more than the
// smallest bound or defined array holds (no limit when there is none).
template <class Entry>
uint64_t RowCapacity(const Entry* entries) {
  uint64_t capacity = UINT64_MAX;
  for (const Entry* e = entries; e != nullptr; e = e->next) {
    if (e->buffer == nullptr) continue;
    const uint64_t count = e->elementCount > 0 ? static_cast<uint64_t>(e->elementCount) : 0;
    if (count < capacity) capacity = count;
  }
  return capacity;
}

// True when an execute of `iterations` from `rowOffset` stays inside the
// buffers: a query (a statement with defines) fetches into its define
// arrays and reads its binds once; any other statement reads rowOffset to
// rowOffset + iterations - 1 of its bind arrays.
bool ExecuteFits(const HandleRecord& record, int32_t iterations, int32_t rowOffset) {
  const uint64_t rows = static_cast<ub4>(iterations);
  if (rows == 0) return true;
  if (record.defines != nullptr) return rows <= RowCapacity(record.defines);
  return rows + static_cast<ub4>(rowOffset) <= RowCapacity(record.binds);
}

template <class T>
T* Lookup(HandleId id) {
  return static_cast<T*>(LookupHandle(id));
}

// Runs an execute or fetch call. When rows move, the define buffers and bind
// outputs start zeroed and their values go back into the host variables
// after the call; OCI's callbacks may have run host code, so the record is
// found again.
template <class Call>
void RunRowCall(CommandParams& params, HandleRecord* record, HandleId statementId, HandleId errorId,
                bool rowsMove, Call call) {
  if (rowsMove) {
    ZeroDefineBuffers(record);
    ZeroBindOutputs(record);
  }
  const sword status = call();
  FindRecord(statementId, &record);
  bool allArrived = true;
  if (record != nullptr) {
    record->lastStatus = status;
    if (rowsMove) {
      const bool definesArrived = CopyDefinesOut(record);
      const bool bindsArrived = CopyBindsOut(record);
      allArrived = definesArrived && bindsArrived;
    }
  }
  if (!allArrived && EndsNormally(status)) {
    // The call went through, but a value it moved is lost to the host.
    FailCommand(params, OCI_ERROR, 0);
  } else if (EndsNormally(status)) {
    SetLongintResult(params, status);
  } else {
    FailCommand(params, status, errorId);
  }
}

}  // namespace

void OCIStmtPrepare(CommandParams& params, int32_t) {
  const HandleId statementId = GetLongintParam(params, 1);
  const HandleId errorId = GetLongintParam(params, 2);
  const int32_t length = GetTextParam(params, 3, nullptr, 0);  // characters and the NUL
  const std::size_t capacity = static_cast<std::size_t>(length > 0 ? length : 1) + 1;
  char* text = reinterpret_cast<char*>(AllocateBindingMemory(capacity));
  if (text != nullptr) GetTextParam(params, 3, text, capacity);
  const int32_t mode = GetLongintParam(params, 4);

  HandleRecord* record = nullptr;
  if (FindRecord(statementId, &record) == 0 || text == nullptr) {
    std::free(text);
    FailCommand(params, OCI_INVALID_HANDLE, 0);
    return;
  }
  // The statement's bookkeeping starts over, whatever OCI says of the text.
  std::free(record->statementText);
  record->statementText = text;
  ClearDefineEntries(record);
  ClearBindEntries(record);
  record->lastStatus = 0;

  sword status = oci::OCIStmtPrepare(Lookup<OCIStmt>(statementId), Lookup<OCIError>(errorId),
                                     reinterpret_cast<const OraText*>(text), static_cast<ub4>(length),
                                     OCI_NTV_SYNTAX, static_cast<ub4>(mode));
  FinishCommand(params, status, errorId);
}

void OCIStmtExecute(CommandParams& params, int32_t) {
  const HandleId serviceId = GetLongintParam(params, 1);
  const HandleId statementId = GetLongintParam(params, 2);
  const HandleId errorId = GetLongintParam(params, 3);
  const int32_t iterations = GetLongintParam(params, 4);
  const int32_t rowOffset = GetLongintParam(params, 5);
  const HandleId snapshotInId = GetLongintParam(params, 6);
  const HandleId snapshotOutId = GetLongintParam(params, 7);
  const int32_t mode = GetLongintParam(params, 8);

  HandleRecord* record = nullptr;
  FindRecord(statementId, &record);
  if (record == nullptr) {
    FailCommand(params, OCI_INVALID_HANDLE, errorId);
    return;
  }
  // More rows than the host arrays hold would let OCI past their buffers.
  if (!ExecuteFits(*record, iterations, rowOffset)) {
    FailCommand(params, OCI_ERROR, 0);
    return;
  }
  CopyBindsIn(record);
  RunRowCall(params, record, statementId, errorId, iterations != 0, [&] {
    return oci::OCIStmtExecute(Lookup<OCISvcCtx>(serviceId), Lookup<OCIStmt>(statementId),
                               Lookup<OCIError>(errorId), static_cast<ub4>(iterations),
                               static_cast<ub4>(rowOffset), Lookup<OCISnapshot>(snapshotInId),
                               Lookup<OCISnapshot>(snapshotOutId), static_cast<ub4>(mode));
  });
}

void OCIStmtFetch(CommandParams& params, int32_t) {
  const HandleId statementId = GetLongintParam(params, 1);
  const HandleId errorId = GetLongintParam(params, 2);
  const int32_t rows = GetLongintParam(params, 3);

  HandleRecord* record = nullptr;
  if (FindRecord(statementId, &record) == 0) {
    FailCommand(params, OCI_INVALID_HANDLE, 0);
    return;
  }
  // More rows than the define arrays hold would let OCI past their buffers.
  if (static_cast<ub4>(rows) > RowCapacity(record->defines)) {
    FailCommand(params, OCI_ERROR, 0);
    return;
  }
  RunRowCall(params, record, statementId, errorId, rows != 0, [&] {
    return oci::OCIStmtFetch(Lookup<OCIStmt>(statementId), Lookup<OCIError>(errorId), static_cast<ub4>(rows),
                             OCI_FETCH_NEXT, OCI_DEFAULT);
  });
}

void OCIBreak(CommandParams& params, int32_t) {
  const HandleId handleId = GetLongintParam(params, 1);
  const HandleId errorId = GetLongintParam(params, 2);
  sword status = oci::OCIBreak(LookupHandle(handleId), Lookup<OCIError>(errorId));
  FinishCommand(params, status, errorId);
}

void OCIReset(CommandParams& params, int32_t) {
  const HandleId handleId = GetLongintParam(params, 1);
  const HandleId errorId = GetLongintParam(params, 2);
  sword status = oci::OCIReset(LookupHandle(handleId), Lookup<OCIError>(errorId));
  FinishCommand(params, status, errorId);
}

}  // namespace tova::cmd
