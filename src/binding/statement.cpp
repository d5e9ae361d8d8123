#include "binding/statement.h"

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "binding/buffers.h"
#include "binding/transfer.h"
#include "support/command_support.h"
#include "host/diagnostics.h"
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

// Elements of an entry's arrays; entries without a buffer take no rows.
template <class Entry>
uint64_t Capacity(const Entry& e) {
  return e.elementCount > 0 ? static_cast<uint64_t>(e.elementCount) : 0;
}

// The first define whose arrays hold fewer than `rows` elements, or null.
const DefineEntry* ShortDefine(const DefineEntry* entries, uint64_t rows) {
  for (const DefineEntry* e = entries; e != nullptr; e = e->next) {
    if (e->buffer != nullptr && Capacity(*e) < rows) return e;
  }
  return nullptr;
}

const BindEntry* ShortBind(const BindEntry* entries, uint64_t rows) {
  for (const BindEntry* e = entries; e != nullptr; e = e->next) {
    if (e->buffer != nullptr && Capacity(*e) < rows) return e;
  }
  return nullptr;
}

// True when the statement's text begins with SELECT or WITH (after blanks,
// opening parentheses and comments): OCI runs it as a query.
bool IsQueryText(const char* text) {
  if (text == nullptr) return false;
  const char* p = text;
  for (;;) {
    while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n' || *p == '(') ++p;
    if (p[0] == '-' && p[1] == '-') {
      while (*p != '\0' && *p != '\n') ++p;
    } else if (p[0] == '/' && p[1] == '*') {
      const char* end = std::strstr(p + 2, "*/");
      if (end == nullptr) return false;
      p = end + 2;
    } else {
      break;
    }
  }
  auto starts = [p](const char* word) {
    std::size_t n = std::strlen(word);
    for (std::size_t i = 0; i < n; ++i) {
      if (std::tolower(static_cast<unsigned char>(p[i])) != word[i]) return false;
    }
    return !std::isalnum(static_cast<unsigned char>(p[n])) && p[n] != '_';
  };
  return starts("select") || starts("with");
}

// True when an execute of `iterations` from `rowOffset` stays inside the
// buffers. A query fetches up to `iterations` rows into every define array
// and reads one row of its binds at rowOffset; any other statement reads
// rows rowOffset to rowOffset + iterations - 1 of every bind array. Define
// arrays are held to `iterations` whatever the text says, so that no
// statement OCI takes for a query can write past them.
bool ExecuteFits(const HandleRecord& record, int32_t iterations, int32_t rowOffset) {
  const uint64_t rows = static_cast<ub4>(iterations);
  const uint64_t offset = static_cast<ub4>(rowOffset);
  const bool query = IsQueryText(record.statementText);
  if (rows == 0 && !query) return true;
  if (const DefineEntry* d = ShortDefine(record.defines, rows)) {
    NoteRefusal("more rows than define %d holds (%llu > %llu)", static_cast<int>(d->position),
                static_cast<unsigned long long>(rows), static_cast<unsigned long long>(Capacity(*d)));
    return false;
  }
  const uint64_t bindRows = query ? offset + 1 : offset + rows;
  if (query && rows == 0 && offset == 0) return true;
  if (const BindEntry* b = ShortBind(record.binds, bindRows)) {
    NoteRefusal("more rows than bind %s holds (%llu > %llu)", b->name, static_cast<unsigned long long>(bindRows),
                static_cast<unsigned long long>(Capacity(*b)));
    return false;
  }
  return true;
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
void RunRowCall(CommandParams& params, HandleRecord* record, HandleId statementId, HandleId errorId, bool rowsMove,
                Call call) {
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
  record->lastStatus = 0;

  sword status = oci::OCIStmtPrepare(Lookup<OCIStmt>(statementId), Lookup<OCIError>(errorId),
                                     reinterpret_cast<const OraText*>(text), static_cast<ub4>(length), OCI_NTV_SYNTAX,
                                     static_cast<ub4>(mode));
  // The entries go with the old text, except when OCI refused the call for
  // its handles: it has then changed nothing and still holds the entries'
  // buffers for the next execute.
  if (status != OCI_INVALID_HANDLE) {
    ClearDefineEntries(record);
    ClearBindEntries(record);
  }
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
    NoteRefusal("statement %d has no record", static_cast<int>(statementId));
    FailCommand(params, OCI_INVALID_HANDLE, errorId);
    return;
  }
  // More rows than the host arrays hold would let OCI past their buffers.
  if (!ExecuteFits(*record, iterations, rowOffset)) {
    FailCommand(params, OCI_ERROR, 0);
    return;
  }
  // A bound value longer than its buffer would reach OCI cut: refused whole.
  if (!CopyBindsIn(record)) {
    const Misfit& m = LastMisfit();
    const char* name = m.bind != nullptr ? m.bind->name : "";
    if (m.element > 0) {
      NoteRefusal("element %d of bind %s longer than its slot (%llu > %llu)", static_cast<int>(m.element), name,
                  static_cast<unsigned long long>(m.length), static_cast<unsigned long long>(m.room));
    } else {
      NoteRefusal("value of bind %s longer than its buffer (%llu > %llu)", name,
                  static_cast<unsigned long long>(m.length), static_cast<unsigned long long>(m.room));
    }
    FailCommand(params, OCI_ERROR, 0);
    return;
  }
  RunRowCall(params, record, statementId, errorId, iterations != 0, [&] {
    return oci::OCIStmtExecute(Lookup<OCISvcCtx>(serviceId), Lookup<OCIStmt>(statementId), Lookup<OCIError>(errorId),
                               static_cast<ub4>(iterations), static_cast<ub4>(rowOffset),
                               Lookup<OCISnapshot>(snapshotInId), Lookup<OCISnapshot>(snapshotOutId),
                               static_cast<ub4>(mode));
  });
}

void OCIStmtFetch(CommandParams& params, int32_t) {
  const HandleId statementId = GetLongintParam(params, 1);
  const HandleId errorId = GetLongintParam(params, 2);
  const int32_t rows = GetLongintParam(params, 3);

  HandleRecord* record = nullptr;
  if (FindRecord(statementId, &record) == 0) {
    NoteRefusal("statement %d has no record", static_cast<int>(statementId));
    FailCommand(params, OCI_INVALID_HANDLE, 0);
    return;
  }
  // More rows than the define arrays hold would let OCI past their buffers.
  if (const DefineEntry* d = ShortDefine(record->defines, static_cast<ub4>(rows))) {
    NoteRefusal("more rows than define %d holds (%u > %llu)", static_cast<int>(d->position),
                static_cast<unsigned>(static_cast<ub4>(rows)), static_cast<unsigned long long>(Capacity(*d)));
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
