// LOB and BFILE locators. A selected LOB keeps its value and the row it came
// from; changes through the locator are written back to that row. Temporary
// LOBs live in the locator. BFILEs are files in folders that the setting
// TOVAOCI_ENGINE_DIRECTORIES names by alias.
#include "lob_core.h"
#include "platform/platform.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstring>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace engine {
namespace {

// --- LOBs kept in their rows ---------------------------------------------------
//
// A locator fetched from a table row leaves the value in the row: reads go
// there through SQLite's incremental blob calls. Before anyone changes or
// deletes the row (SQLite's pre-update hook, of every connection to the same
// file in this process), the locators kept in it copy the old value, so that
// each still reads the value as of its fetch.

std::mutex& InRowMutex() {
  static std::mutex m;
  return m;
}

// The LOBs kept in rows, by row id. Never destroyed: locators may outlive
// static destruction.
std::unordered_multimap<sqlite3_int64, Lob*>& KeptLobs() {
  static auto* lobs = new std::unordered_multimap<sqlite3_int64, Lob*>();
  return *lobs;
}

void Forget(Lob* l) {
  auto range = KeptLobs().equal_range(l->originRowid);
  for (auto it = range.first; it != range.second; ++it)
    if (it->second == l) {
      KeptLobs().erase(it);
      return;
    }
}

bool SameFile(const Connection* a, const Connection* b) {
  return a == b || (a && b && !a->file.empty() && a->file == b->file);
}

// The whole value of a LOB kept in its row, read through its connection.
sb4 ReadWholeRow(const Lob* l, std::string* out) {
  if (!l->rowConn) return ora::kNonexistentLobValue;
  sqlite3_blob* blob = nullptr;
  int rc = sqlite3_blob_open(l->rowConn->db, "main", l->originTable.c_str(), l->originColumn.c_str(), l->originRowid, 0,
                             &blob);
  if (rc == SQLITE_OK) {
    out->resize(static_cast<size_t>(sqlite3_blob_bytes(blob)));
    rc = sqlite3_blob_read(blob, out->data(), static_cast<int>(out->size()), 0);
  }
  if (blob) sqlite3_blob_close(blob);
  return rc == SQLITE_OK ? 0 : ora::kNonexistentLobValue;
}

// Takes the value read; a row that can no longer be read leaves the locator
// with none (ORA-22922 from then on).
void Settle(Lob* l, sb4 ora, std::string&& value) {
  if (ora) {
    l->rowConn = nullptr;
    return;
  }
  l->data = std::move(value);
  l->inRow = false;
  l->rowConn = nullptr;
}

SvcCtx* LiveSvc(const void* h) { return As<SvcCtx>(h, OCI_HTYPE_SVCCTX); }

char PadByte(const Lob* l) { return l->kind == LobKind::Clob ? ' ' : '\0'; }

// The folder of a directory alias: TOVAOCI_ENGINE_DIRECTORIES="ALIAS=folder;OTHER=folder2".
bool DirectoryOf(const std::string& alias, std::string* folder) {
  const std::string spec = Setting("TOVAOCI_ENGINE_DIRECTORIES");
  const std::string want = Upper(alias);
  size_t start = 0;
  while (start <= spec.size()) {
    size_t end = spec.find(';', start);
    if (end == std::string::npos) end = spec.size();
    const std::string entry = spec.substr(start, end - start);
    const size_t eq = entry.find('=');
    if (eq != std::string::npos && eq > 0 && Upper(entry.substr(0, eq)) == want && eq + 1 < entry.size()) {
      *folder = entry.substr(eq + 1);
      return true;
    }
    start = end + 1;
  }
  return false;
}

// A BFILE name is a plain file name inside its folder: no separators, no
// "." or "..", so it never reaches outside.
bool PlainFileName(const std::string& name) {
  if (name.empty() || name == "." || name == "..") return false;
  for (char c : name)
    if (c == '/' || c == '\\' || c == ':' || c == '\0') return false;
  return true;
}

// The path of a BFILE, or an ORA code.
sb4 FilePath(const Lob* l, std::string* path) {
  if (!l->initialized || l->kind != LobKind::File) return ora::kInvalidLobLocator;
  std::string folder;
  if (!DirectoryOf(l->dirAlias, &folder) || !PlainFileName(l->fileName)) return ora::kNonExistentDirectoryFileOperation;
  *path = platform::JoinPath(folder, l->fileName);
  return 0;
}

sb4 FileSize(const Lob* l, ub4* size) {
  std::string path;
  if (const sb4 ora = FilePath(l, &path)) return ora;
  std::uint64_t n = 0;
  if (!platform::RegularFileSize(path, &n)) return ora::kNonExistentDirectoryFileOperation;
  *size = n > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<ub4>(n);
  return 0;
}

// Reads up to n bytes of a BFILE from the 0-based position pos.
sb4 ReadFile(const Lob* l, ub4 pos, ub4 n, std::string* out) {
  std::string path;
  if (const sb4 ora = FilePath(l, &path)) return ora;
  return platform::ReadFileAt(path, pos, n, out) ? 0 : ora::kFileLobOperationFailed;
}

// --- positions ------------------------------------------------------------------
//
// A CLOB counts in characters of its UTF-8 value, the others in bytes.

bool Chars(const Lob* l) { return l->kind == LobKind::Clob; }
bool Continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// The byte position `units` units after byte pos (the end at most); *short_
// gets the units missing when the value ends first.
// d is the value's bytes: a pointer, or a RowBytes for a value in its row.
template <class Bytes>
size_t Advance(const Lob* l, const Bytes& d, size_t size, size_t pos, std::uint64_t units,
               std::uint64_t* missing = nullptr) {
  if (!Chars(l)) {
    const size_t left = size - pos;
    if (missing) *missing = units > left ? units - left : 0;
    return units > left ? size : pos + static_cast<size_t>(units);
  }
  while (units > 0 && pos < size) {
    ++pos;
    while (pos < size && Continuation(d[pos])) ++pos;
    --units;
  }
  if (missing) *missing = units;
  return pos;
}

// Units in the bytes [from, to).
template <class Bytes>
std::uint64_t Count(const Lob* l, const Bytes& d, size_t from, size_t to) {
  if (!Chars(l)) return to - from;
  std::uint64_t n = 0;
  while (from < to) {
    ++from;
    while (from < to && Continuation(d[from])) ++from;
    ++n;
  }
  return n;
}

// The character boundary at or before byte pos (a piece never splits a character).
template <class Bytes>
size_t Boundary(const Lob* l, const Bytes& d, size_t size, size_t pos) {
  if (Chars(l))
    while (pos > 0 && pos < size && Continuation(d[pos])) --pos;
  return pos;
}

// Whether l's value is still only in its row, and the connection to read it
// through (null: the row is gone). Read under the lock that the pre-update
// hook takes: a change of the row by another thread's connection may move
// the value into l at any moment, and a read decides once which one it reads.
// The lock is not held while SQLite runs: the hook takes it inside a
// connection's own mutex.
struct InRowState {
  bool inRow = false;
  Connection* conn = nullptr;
};

InRowState InRowOf(const Lob* l) {
  std::lock_guard<std::mutex> lock(InRowMutex());
  return {l->inRow, l->rowConn};
}

// The bytes of a value in its row, through an open blob handle; a window
// of them stays at hand for the walks over a CLOB's characters.
struct RowBytes {
  sqlite3_blob* blob = nullptr;
  size_t size = 0;
  mutable std::string window;
  mutable size_t start = 0;
  mutable int rc = SQLITE_OK;
  static constexpr size_t kWindow = 64 * 1024;

  RowBytes() = default;
  RowBytes(const RowBytes&) = delete;
  RowBytes& operator=(const RowBytes&) = delete;
  ~RowBytes() {
    if (blob) sqlite3_blob_close(blob);
  }
  // Opens the row of l through conn, the connection InRowOf gave.
  sb4 Open(const Lob* l, Connection* conn) {
    if (!conn) return ora::kNonexistentLobValue;
    if (sqlite3_blob_open(conn->db, "main", l->originTable.c_str(), l->originColumn.c_str(), l->originRowid, 0,
                          &blob) != SQLITE_OK)
      return ora::kNonexistentLobValue;
    size = static_cast<size_t>(sqlite3_blob_bytes(blob));
    return 0;
  }
  // n bytes from pos straight into dst.
  sb4 Copy(size_t pos, size_t n, char* dst) const {
    if (n == 0) return 0;
    if (n > INT_MAX || pos > INT_MAX ||
        sqlite3_blob_read(blob, dst, static_cast<int>(n), static_cast<int>(pos)) != SQLITE_OK)
      return ora::kNonexistentLobValue;
    return 0;
  }
  char operator[](size_t i) const {
    if (i < start || i - start >= window.size()) {
      start = i;
      window.resize(std::min(kWindow, size - i));
      if (Copy(i, window.size(), window.data()) != 0) {
        rc = SQLITE_ERROR;
        std::fill(window.begin(), window.end(), '\0');
      }
    }
    return window[i - start];
  }
};

// --- write-back ---------------------------------------------------------------

// The connection of the row a locator was selected from, with a transaction
// begun; null after recording the error in err (*status).
Connection* RowConnection(const Lob* l, SvcCtx* svc, OCIError* err, sword* status) {
  *status = OCI_ERROR;
  if (!l->hasOrigin) {
    *status = SetError(err, ora::kRowContainingLobValueNotLocked);
    return nullptr;
  }
  Connection* c = SessionConnection(svc, err);
  if (!c) return nullptr;
  if (c->serial != l->originSerial) {
    *status = SetError(err, ora::kRowContainingLobValueNotLocked);
    return nullptr;
  }
  *status = BeginIfNeeded(c, err);
  return *status == OCI_SUCCESS ? c : nullptr;
}

// Writes the n bytes of src at byte pos of the row's value in place,
// through SQLite's incremental blob calls, when the row's value has `size`
// bytes; false when that cannot be done (the caller updates the row).
bool WriteRange(Connection* c, const Lob* l, size_t size, size_t pos, const char* src, size_t n) {
  if (n == 0 || n > static_cast<size_t>(INT32_MAX) || pos > static_cast<size_t>(INT32_MAX)) return false;
  sqlite3_blob* blob = nullptr;
  const int opened =
      sqlite3_blob_open(c->db, "main", l->originTable.c_str(), l->originColumn.c_str(), l->originRowid, 1, &blob);
  int rc = SQLITE_MISUSE;
  if (opened == SQLITE_OK && static_cast<size_t>(sqlite3_blob_bytes(blob)) == size)
    rc = sqlite3_blob_write(blob, src, static_cast<int>(n), static_cast<int>(pos));
  if (blob) sqlite3_blob_close(blob);
  return rc == SQLITE_OK;
}

// A BLOB value from this size on goes to its row as zeros first (SQLite
// stores zeros of a length without building them in memory), then its bytes
// through the incremental blob calls, so the row is written without a
// second copy of the value in memory: that of the UPDATE's record.
constexpr size_t kFillInPlaceFrom = 1 << 20;

// Stores the value of the locator into the row it was selected from. When
// only the bytes [pos, pos + n) changed and the row's value has the same
// size, only those bytes are written.
sword WriteBack(const Lob* l, SvcCtx* svc, OCIError* err, const char* value, size_t size, size_t pos, size_t n) {
  sword status;
  Connection* c = RowConnection(l, svc, err, &status);
  if (!c) return status;
  if (pos != std::string::npos && WriteRange(c, l, size, pos, value + pos, n)) return OCI_SUCCESS;
  auto quote = [](const std::string& name) {
    std::string q = "\"";
    for (char ch : name) {
      if (ch == '"') q += '"';
      q += ch;
    }
    return q + "\"";
  };
  const bool fill = !Chars(l) && size >= kFillInPlaceFrom;
  const std::string sql = "UPDATE " + quote(l->originTable) + " SET " + quote(l->originColumn) +
                          (fill ? " = zeroblob(?1)" : " = ?1") + " WHERE rowid = ?2";
  // The zeros and the bytes are one change: a failure between them undoes both.
  if (fill && sqlite3_exec(c->db, "SAVEPOINT tova_lob_fill", nullptr, nullptr, nullptr) != SQLITE_OK)
    return SqliteError(err, c->db, sqlite3_errcode(c->db));
  sqlite3_stmt* st = nullptr;
  int rc = sqlite3_prepare_v2(c->db, sql.c_str(), -1, &st, nullptr);
  if (rc == SQLITE_OK) {
    if (fill)
      sqlite3_bind_int64(st, 1, static_cast<sqlite3_int64>(size));
    else if (Chars(l))
      sqlite3_bind_text(st, 1, value, static_cast<int>(size), SQLITE_STATIC);
    else
      sqlite3_bind_blob(st, 1, value, static_cast<int>(size), SQLITE_STATIC);
    sqlite3_bind_int64(st, 2, l->originRowid);
    rc = sqlite3_step(st);
    if (rc == SQLITE_DONE) rc = SQLITE_OK;
  }
  if (rc == SQLITE_OK && fill) {
    sqlite3_blob* blob = nullptr;
    rc = sqlite3_blob_open(c->db, "main", l->originTable.c_str(), l->originColumn.c_str(), l->originRowid, 1, &blob);
    if (rc == SQLITE_OK) rc = sqlite3_blob_write(blob, value, static_cast<int>(size), 0);
    if (blob && sqlite3_blob_close(blob) != SQLITE_OK && rc == SQLITE_OK) rc = sqlite3_errcode(c->db);
  }
  status = rc == SQLITE_OK ? OCI_SUCCESS : SqliteError(err, c->db, rc);
  sqlite3_finalize(st);
  if (fill) {
    if (status != OCI_SUCCESS) sqlite3_exec(c->db, "ROLLBACK TO tova_lob_fill", nullptr, nullptr, nullptr);
    sqlite3_exec(c->db, "RELEASE tova_lob_fill", nullptr, nullptr, nullptr);
  }
  return status;
}

// The largest LOB value the session's database holds (SQLite's length limit).
size_t LobLimit(SvcCtx* svc) {
  Connection* c = SessionConnection(svc, nullptr);
  return c ? static_cast<size_t>(sqlite3_limit(c->db, SQLITE_LIMIT_LENGTH, -1)) : 0;
}

// Replaces `oldLen` bytes at byte position pos by the n bytes of src, after
// padding the value up to pos. The value changes in place and the row gets
// it before the call returns; when that fails, the replaced bytes come back.
// So a change never makes a second copy of the value, and a failed call
// changes nothing. src must not point into the value.
sword Splice(Lob* l, SvcCtx* svc, OCIError* err, size_t pos, size_t oldLen, const char* src, size_t n) {
  std::string& v = l->data;
  const size_t size0 = v.size();
  oldLen = pos >= size0 ? 0 : std::min(oldLen, size0 - pos);
  const size_t newSize = std::max(pos, size0) - oldLen + n;
  if (newSize > LobLimit(svc)) return SetError(err, ora::kOperationWouldExceedMaximumSizeAllowed);
  // Bytes overwritten within the value go to the row first, straight from
  // the caller's buffer: nothing to undo when that fails.
  if (!l->temporary && n == oldLen && n > 0) {
    sword status;
    Connection* c = RowConnection(l, svc, err, &status);
    if (!c) return status;
    if (WriteRange(c, l, size0, pos, src, n)) {
      std::memcpy(v.data() + pos, src, n);
      l->pollOffset = 0;
      return OCI_SUCCESS;
    }
  }
  std::string saved;
  if (!l->temporary && oldLen > 0) saved.assign(v, pos, oldLen);
  // Exact room for a jump (a write far past the end), room to spare for a
  // value growing piece by piece; never the doubled room of a string.
  if (newSize > v.capacity()) v.reserve(std::max(newSize, std::min(v.capacity() + v.capacity() / 2, LobLimit(svc))));
  if (pos > size0) v.append(pos - size0, PadByte(l));
  if (n == oldLen) {
    if (n > 0) std::memcpy(v.data() + pos, src, n);
  } else {
    v.replace(pos, oldLen, src, n);
  }
  l->pollOffset = 0;
  if (l->temporary) return OCI_SUCCESS;
  const sword status = WriteBack(l, svc, err, v.data(), v.size(), newSize == size0 ? pos : std::string::npos, n);
  if (status != OCI_SUCCESS) {
    v.replace(pos, n, saved);
    v.resize(size0);
  }
  return status;
}

// Cuts the value to its first n bytes.
sword Truncate(Lob* l, SvcCtx* svc, OCIError* err, size_t n) {
  if (n >= l->data.size()) return OCI_SUCCESS;
  if (!l->temporary) {
    const sword status = WriteBack(l, svc, err, l->data.data(), n, std::string::npos, 0);
    if (status != OCI_SUCCESS) return status;
  }
  l->data.resize(n);
  l->pollOffset = 0;
  return OCI_SUCCESS;
}

// The byte position of a 1-based offset in units, and the units the value
// lacks before it (to be padded).
size_t ByteOffset(const Lob* l, std::uint64_t offset, std::uint64_t* missing) {
  return Advance(l, l->data.data(), l->data.size(), 0, offset - 1, missing);
}

// Writes the bytes of src at the 1-based offset in units: a BLOB's bytes
// replace as many bytes, a CLOB's characters as many characters.
sword WriteAt(Lob* l, SvcCtx* svc, OCIError* err, std::uint64_t offset, const char* src, size_t n) {
  std::uint64_t missing = 0;
  size_t pos = ByteOffset(l, offset, &missing);
  if (missing > LobLimit(svc) || pos + missing > LobLimit(svc))
    return SetError(err, ora::kOperationWouldExceedMaximumSizeAllowed);
  pos += static_cast<size_t>(missing);
  const size_t size = l->data.size();
  const size_t oldLen = pos >= size ? 0 : Advance(l, l->data.data(), size, pos, Count(l, src, 0, n)) - pos;
  return Splice(l, svc, err, pos, oldLen, src, n);
}

// Common checks of calls on a service context and a LOB.
struct LobCall {
  SvcCtx* svc = nullptr;
  Lob* lob = nullptr;
  sword status = OCI_SUCCESS;
};

LobCall Begin(OCISvcCtx* svchp, OCIError* errhp, const OCILobLocator* locp, bool wantFile, bool needInit = true) {
  LobCall c;
  c.svc = LiveSvc(svchp);
  c.lob = LiveLob(locp);
  if (!c.svc || !c.lob) {
    c.status = OCI_INVALID_HANDLE;
    return c;
  }
  if (!ClearErrors(errhp)) {
    c.status = OCI_INVALID_HANDLE;
    return c;
  }
  if (!SessionConnection(c.svc, errhp)) {
    c.status = OCI_ERROR;
    return c;
  }
  const bool isFile = c.lob->kind == LobKind::File;
  if ((needInit && !c.lob->initialized) || isFile != wantFile) c.status = SetError(errhp, ora::kInvalidLobLocator);
  return c;
}

// A call that works on the value: a LOB kept in its row takes it first.
LobCall BeginChange(OCISvcCtx* svchp, OCIError* errhp, const OCILobLocator* locp) {
  LobCall c = Begin(svchp, errhp, locp, false);
  if (c.status == OCI_SUCCESS)
    if (const sb4 ora = LoadFromRow(c.lob)) c.status = SetError(errhp, ora);
  return c;
}

// A call on an internal LOB or a BFILE alike.
LobCall BeginAny(OCISvcCtx* svchp, OCIError* errhp, const OCILobLocator* locp) {
  const Lob* l = LiveLob(locp);
  return Begin(svchp, errhp, locp, l && l->kind == LobKind::File);
}

// Where the bytes of a read come from: the value of an internal LOB (in the
// locator or in its row), or the file of a BFILE, read piece by piece.
struct ReadSource {
  Lob* lob = nullptr;
  const RowBytes* row = nullptr;  // the value is in its row
  size_t size = 0;                // bytes
  std::string scratch;

  sb4 Open() {
    if (row) {
      size = row->size;
      return 0;
    }
    if (lob->kind != LobKind::File) {
      size = lob->data.size();
      return 0;
    }
    if (!lob->fileOpen) return ora::kCannotPerformOperationOnUnopenedFile;
    ub4 n = 0;
    const sb4 ora = FileSize(lob, &n);
    size = n;
    return ora;
  }
  // Copies the bytes [pos, pos + n), n at most what is left, to dst.
  sb4 Copy(size_t pos, size_t n, char* dst) {
    if (n == 0) return 0;
    if (row) return row->Copy(pos, n, dst);
    if (lob->kind != LobKind::File) {
      std::memcpy(dst, lob->data.data() + pos, n);
      return 0;
    }
    if (const sb4 ora = ReadFile(lob, static_cast<ub4>(pos), static_cast<ub4>(n), &scratch)) return ora;
    if (scratch.size() < n) return ora::kFileLobOperationFailed;
    std::memcpy(dst, scratch.data(), n);
    return 0;
  }
};

sword ReadError(OCIError* errhp, const Lob* l, sb4 ora) {
  return l->kind == LobKind::File ? SetError(errhp, ora, "FILEREAD") : SetError(errhp, ora);
}

// The read itself, over the value's bytes `whole` (unused for a BFILE,
// which counts in bytes).
template <class Bytes>
sword ReadPieces(Lob* l, OCIError* errhp, const LobReadRequest& req, LobAmounts* out, ReadSource& src,
                 const Bytes& whole, bool goingOn) {
  const bool file = l->kind == LobKind::File;
  // The byte range of the request; a polling read already under way goes on
  // where it stopped, whatever offset and amount the call names.
  size_t pos, end;
  if (goingOn) {
    pos = std::min<size_t>(l->pollOffset - 1, src.size);
    end = std::min<size_t>(l->pollEnd, src.size);
  } else {
    l->pollOffset = 0;
    std::uint64_t missing = 0;
    pos = file ? static_cast<size_t>(std::min<std::uint64_t>(req.offset - 1, src.size))
               : Advance(l, whole, src.size, 0, req.offset - 1, &missing);
    if (file && req.offset - 1 > src.size) missing = 1;
    if (missing > 0 || (pos == src.size && req.offset > 1)) return OCI_NO_DATA;  // offset past the end
    end = req.units == 0 ? src.size
          : file         ? static_cast<size_t>(std::min<std::uint64_t>(src.size, pos + req.units))
                         : Advance(l, whole, src.size, pos, req.units);
    if (req.bytes > 0 && end - pos > req.bytes)
      end = Boundary(l, whole, src.size, pos + static_cast<size_t>(req.bytes));
  }

  char* buf = static_cast<char*>(req.buf);
  std::uint64_t bufl = req.bufl;
  // The next piece: as much as the buffer holds, whole characters only.
  auto piece = [&](size_t from) {
    size_t to = from + static_cast<size_t>(std::min<std::uint64_t>(bufl, end - from));
    if (!file) to = Boundary(l, whole, src.size, to);
    return to;
  };
  auto deliver = [&](size_t from, size_t to) -> sb4 { return src.Copy(from, to - from, buf); };
  // Characters are counted in the bytes just handed over.
  auto count = [&](size_t from, size_t to) {
    return file ? to - from : Count(l, static_cast<const char*>(buf), 0, to - from);
  };

  if (req.mode == LobReadMode::Callback) {
    if (bufl == 0 && end > pos) return SetError(errhp, ora::kIllegalLobParameter);
    size_t at = pos;
    do {
      const size_t to = piece(at);
      if (to == at && end > at) return SetError(errhp, ora::kIllegalLobParameter);  // not even one character fits
      if (const sb4 ora = deliver(at, to)) return ReadError(errhp, l, ora);
      const bool first = at == pos, last = to >= end;
      const ub1 kind = first && last ? OCI_ONE_PIECE : first ? OCI_FIRST_PIECE : last ? OCI_LAST_PIECE : OCI_NEXT_PIECE;
      out->bytes += to - at;
      out->units += count(at, to);
      void* next = nullptr;
      std::uint64_t nextLen = 0;
      if (req.sink(buf, to - at, kind, &next, &nextLen) != OCI_CONTINUE)
        return SetError(errhp, ora::kUserCallbackError);
      if (next) {
        buf = static_cast<char*>(next);
        bufl = nextLen;
      }
      at = to;
    } while (at < end);
    return OCI_SUCCESS;
  }

  const size_t to = piece(pos);
  if (to == pos && end > pos) return SetError(errhp, ora::kIllegalLobParameter);
  if (const sb4 ora = deliver(pos, to)) return ReadError(errhp, l, ora);
  out->bytes = to - pos;
  out->units = count(pos, to);
  if (req.mode == LobReadMode::Poll && to < end) {
    l->pollOffset = static_cast<ub4>(to + 1);
    l->pollEnd = end;
    return OCI_NEED_DATA;
  }
  l->pollOffset = 0;
  return OCI_SUCCESS;
}

}  // namespace

sword ReadLob(OCISvcCtx* svchp, OCIError* errhp, OCILobLocator* locp, const LobReadRequest& req, LobAmounts* out) {
  LobCall c = BeginAny(svchp, errhp, locp);
  if (c.status != OCI_SUCCESS) return c.status;
  Lob* l = c.lob;
  const bool goingOn = req.mode == LobReadMode::Poll && l->pollOffset != 0 && !req.restart;
  if (!out || (!goingOn && req.offset == 0) || (req.bufl > 0 && !req.buf))
    return SetError(errhp, ora::kIllegalLobParameter);
  *out = LobAmounts{};
  ReadSource src;
  src.lob = l;
  RowBytes row;
  const InRowState state = InRowOf(l);
  if (state.inRow) {
    if (const sb4 ora = row.Open(l, state.conn)) return SetError(errhp, ora);
    src.row = &row;
  }
  if (const sb4 ora = src.Open()) return ReadError(errhp, l, ora);
  sword status = state.inRow ? ReadPieces(l, errhp, req, out, src, row, goingOn)
                             : ReadPieces(l, errhp, req, out, src, static_cast<const char*>(l->data.data()), goingOn);
  if (row.rc != SQLITE_OK && (status == OCI_SUCCESS || status == OCI_NEED_DATA)) {
    l->pollOffset = 0;
    status = SetError(errhp, ora::kNonexistentLobValue);
  }
  return status;
}

sword WriteLob(OCISvcCtx* svchp, OCIError* errhp, OCILobLocator* locp, const LobWriteRequest& req, LobAmounts* out) {
  LobCall c = BeginChange(svchp, errhp, locp);
  if (c.status != OCI_SUCCESS) return c.status;
  Lob* l = c.lob;
  if (!out || (!req.append && req.offset == 0 && req.piece != OCI_NEXT_PIECE && req.piece != OCI_LAST_PIECE) ||
      (req.buflen > 0 && !req.buf) || req.piece > OCI_LAST_PIECE)
    return SetError(errhp, ora::kIllegalLobParameter);
  if (l->open && l->openMode == OCI_LOB_READONLY) return SetError(errhp, ora::kCannotUpdateLobOpenedReadOnly);
  *out = LobAmounts{};
  const std::uint64_t limit = LobLimit(c.svc);
  // The bytes of one buffer that the amount lets through.
  auto take = [&](const void* buf, std::uint64_t len) -> size_t {
    std::uint64_t n = len;
    if (req.piece == OCI_ONE_PIECE && req.units > 0 && Chars(l))
      n = Advance(l, static_cast<const char*>(buf), static_cast<size_t>(len), 0, req.units);
    else if (req.piece == OCI_ONE_PIECE && req.bytes > 0)
      n = std::min(n, req.bytes);
    return static_cast<size_t>(n);
  };
  auto at = [&]() -> std::uint64_t {
    return req.append ? Count(l, l->data.data(), 0, l->data.size()) + 1 : req.offset;
  };
  auto finish = [&](std::uint64_t offset, const char* p, size_t n) {
    const sword status = WriteAt(l, c.svc, errhp, offset, p, n);
    if (status == OCI_SUCCESS) {
      out->bytes = n;
      out->units = Count(l, p, 0, n);
    }
    return status;
  };

  if (req.piece == OCI_ONE_PIECE && !req.source) {
    l->writing = false;
    if (req.buflen > limit) return SetError(errhp, ora::kOperationWouldExceedMaximumSizeAllowed);
    const size_t n = take(req.buf, req.buflen);
    if (n == 0) return OCI_SUCCESS;  // nothing to write changes nothing
    return finish(at(), static_cast<const char*>(req.buf), n);
  }
  // Pieces gather apart from the value and go in together with the last, so
  // a write that fails on the way changes nothing.
  auto abandon = [l](sword status) {
    l->writing = false;
    l->pending.clear();
    l->pending.shrink_to_fit();
    return status;
  };
  if (req.piece == OCI_FIRST_PIECE || (req.piece == OCI_ONE_PIECE && req.source)) {
    abandon(OCI_SUCCESS);
    l->writing = true;
    l->writeOffset = at();
    l->writeAmount = req.bytes;
  } else if (!l->writing) {
    return SetError(errhp, ora::kIllegalLobParameter);
  }
  void* buf = req.buf;
  std::uint64_t len = req.buflen;
  ub1 kind = req.piece;
  for (;;) {
    if (l->pending.size() + len > limit) return abandon(SetError(errhp, ora::kOperationWouldExceedMaximumSizeAllowed));
    if (len > 0) l->pending.append(static_cast<const char*>(buf), static_cast<size_t>(len));
    // An amount given with the first piece ends the write once it is in.
    const bool full = l->writeAmount > 0 && l->pending.size() >= l->writeAmount;
    if (kind == OCI_LAST_PIECE || full) break;
    if (!req.source) return OCI_NEED_DATA;
    len = req.buflen;
    if (req.source(&buf, &len, &kind) != OCI_CONTINUE) return abandon(SetError(errhp, ora::kUserCallbackError));
    if (len > 0 && !buf) return abandon(SetError(errhp, ora::kIllegalLobParameter));
    if (kind != OCI_NEXT_PIECE && kind != OCI_LAST_PIECE) kind = OCI_LAST_PIECE;
  }
  std::string pieces = std::move(l->pending);
  if (l->writeAmount > 0 && pieces.size() > l->writeAmount) pieces.resize(static_cast<size_t>(l->writeAmount));
  const std::uint64_t offset = l->writeOffset;
  abandon(OCI_SUCCESS);
  return finish(offset, pieces.data(), pieces.size());
}

sword LobLength(OCISvcCtx* svchp, OCIError* errhp, OCILobLocator* locp, std::uint64_t* lenp) {
  LobCall c = BeginAny(svchp, errhp, locp);
  if (c.status != OCI_SUCCESS) return c.status;
  if (!lenp) return SetError(errhp, ora::kIllegalLobParameter);
  if (c.lob->kind == LobKind::File) {
    ub4 n = 0;
    const sb4 ora = FileSize(c.lob, &n);
    if (ora) return SetError(errhp, ora, "GETLENGTH");
    *lenp = n;
    return OCI_SUCCESS;
  }
  const InRowState state = InRowOf(c.lob);
  if (state.inRow) {
    // A BLOB's length is in the row's record; a CLOB's characters are counted there.
    RowBytes row;
    if (const sb4 ora = row.Open(c.lob, state.conn)) return SetError(errhp, ora);
    *lenp = Count(c.lob, row, 0, row.size);
    return row.rc == SQLITE_OK ? OCI_SUCCESS : SetError(errhp, ora::kNonexistentLobValue);
  }
  *lenp = Count(c.lob, c.lob->data.data(), 0, c.lob->data.size());
  return OCI_SUCCESS;
}

sword LobTrim(OCISvcCtx* svchp, OCIError* errhp, OCILobLocator* locp, std::uint64_t newlen) {
  LobCall c = BeginChange(svchp, errhp, locp);
  if (c.status != OCI_SUCCESS) return c.status;
  Lob* l = c.lob;
  std::uint64_t missing = 0;
  const size_t pos = Advance(l, l->data.data(), l->data.size(), 0, newlen, &missing);
  if (missing > 0) return SetError(errhp, ora::kSpecifiedTrimLengthGreaterThanCurrent);
  return Truncate(l, c.svc, errhp, pos);
}

sword LobErase(OCISvcCtx* svchp, OCIError* errhp, OCILobLocator* locp, std::uint64_t* amount, std::uint64_t offset) {
  LobCall c = BeginChange(svchp, errhp, locp);
  if (c.status != OCI_SUCCESS) return c.status;
  if (!amount || offset == 0) return SetError(errhp, ora::kIllegalLobParameter);
  Lob* l = c.lob;
  std::uint64_t missing = 0;
  const size_t pos = ByteOffset(l, offset, &missing);
  if (missing > 0 || pos == l->data.size()) {
    *amount = 0;
    return OCI_SUCCESS;
  }
  const size_t to = Advance(l, l->data.data(), l->data.size(), pos, *amount);
  const std::uint64_t units = Count(l, l->data.data(), pos, to);
  // Erased characters become spaces, erased bytes zeros.
  const std::string fill(static_cast<size_t>(units), PadByte(l));
  const sword status = Splice(l, c.svc, errhp, pos, to - pos, fill.data(), fill.size());
  if (status == OCI_SUCCESS) *amount = units;
  return status;
}

sword LobCopy(OCISvcCtx* svchp, OCIError* errhp, OCILobLocator* dst, OCILobLocator* srcp, std::uint64_t amount,
              std::uint64_t dstOffset, std::uint64_t srcOffset) {
  LobCall c = BeginChange(svchp, errhp, dst);
  if (c.status != OCI_SUCCESS) return c.status;
  Lob* src = LiveLob(srcp);
  if (!src) return OCI_INVALID_HANDLE;
  if (!src->initialized || src->kind == LobKind::File) return SetError(errhp, ora::kInvalidLobLocator);
  if (dstOffset == 0 || srcOffset == 0) return SetError(errhp, ora::kIllegalLobParameter);
  if (const sb4 ora = LoadFromRow(src)) return SetError(errhp, ora);
  std::uint64_t missing = 0;
  const size_t from = ByteOffset(src, srcOffset, &missing);
  const size_t to = missing > 0 ? from : Advance(src, src->data.data(), src->data.size(), from, amount);
  // The piece is copied first: source and destination may be one LOB.
  const std::string piece = src->data.substr(from, to - from);
  return WriteAt(c.lob, c.svc, errhp, dstOffset, piece.data(), piece.size());
}

sword LobLoadFromFile(OCISvcCtx* svchp, OCIError* errhp, OCILobLocator* dst, OCILobLocator* srcp, std::uint64_t amount,
                      std::uint64_t dstOffset, std::uint64_t srcOffset) {
  LobCall c = BeginChange(svchp, errhp, dst);
  if (c.status != OCI_SUCCESS) return c.status;
  Lob* src = LiveLob(srcp);
  if (!src) return OCI_INVALID_HANDLE;
  if (src->kind != LobKind::File || !src->initialized) return SetError(errhp, ora::kInvalidLobLocator);
  if (!src->fileOpen) return SetError(errhp, ora::kCannotPerformOperationOnUnopenedFile, "FILEREAD");
  if (dstOffset == 0 || srcOffset == 0) return SetError(errhp, ora::kIllegalLobParameter);
  ub4 size = 0;
  if (const sb4 ora = FileSize(src, &size)) return SetError(errhp, ora, "FILEREAD");
  if (amount == 0) return OCI_SUCCESS;
  if (srcOffset - 1 >= size || amount > size - (srcOffset - 1))
    return SetError(errhp, ora::kSpecifiedInputAmountGreaterThanActual);
  std::string bytes;
  if (const sb4 ora = ReadFile(src, static_cast<ub4>(srcOffset - 1), static_cast<ub4>(amount), &bytes))
    return SetError(errhp, ora, "FILEREAD");
  if (bytes.size() < amount) return SetError(errhp, ora::kSpecifiedInputAmountGreaterThanActual);
  return WriteAt(c.lob, c.svc, errhp, dstOffset, bytes.data(), bytes.size());
}

void KeepInRow(Lob* l, Connection* c, const std::string& table, const std::string& column, int index,
               sqlite3_int64 rowid) {
  std::lock_guard<std::mutex> lock(InRowMutex());
  if (l->inRow) Forget(l);
  l->data.clear();
  l->data.shrink_to_fit();
  l->inRow = true;
  l->rowConn = c;
  l->hasOrigin = true;
  l->originSerial = c->serial;
  l->originTable = table;
  l->originColumn = column;
  l->originIndex = index;
  l->originRowid = rowid;
  KeptLobs().emplace(rowid, l);
}

void LeaveRow(Lob* l) {
  if (!l->inRow) return;
  std::lock_guard<std::mutex> lock(InRowMutex());
  if (l->rowConn) Forget(l);
  l->inRow = false;
  l->rowConn = nullptr;
}

sb4 LoadFromRow(Lob* l) {
  if (!l->inRow) return 0;
  std::lock_guard<std::mutex> lock(InRowMutex());
  if (!l->rowConn) return ora::kNonexistentLobValue;
  std::string value;
  const sb4 ora = ReadWholeRow(l, &value);
  if (ora) return ora;  // kept, to try again
  Forget(l);
  Settle(l, 0, std::move(value));
  return 0;
}

void LoadAllFromRows(const Connection* c, bool wholeFile) {
  std::lock_guard<std::mutex> lock(InRowMutex());
  auto& kept = KeptLobs();
  for (auto it = kept.begin(); it != kept.end();) {
    Lob* l = it->second;
    if (wholeFile ? !SameFile(l->rowConn, c) : l->rowConn != c) {
      ++it;
      continue;
    }
    std::string value;
    const sb4 ora = ReadWholeRow(l, &value);
    Settle(l, ora, std::move(value));
    it = kept.erase(it);
  }
}

void RowChanging(void* ctx, sqlite3* db, int op, const char* zDb, const char* table, sqlite3_int64 rowid,
                 sqlite3_int64) {
  if (op == SQLITE_INSERT || !zDb || !table || std::strcmp(zDb, "main") != 0) return;
  const Connection* c = static_cast<const Connection*>(ctx);
  std::lock_guard<std::mutex> lock(InRowMutex());
  auto& kept = KeptLobs();
  if (kept.empty()) return;
  // A write through the blob calls changes one column only.
  const int written = sqlite3_preupdate_blobwrite(db);
  auto range = kept.equal_range(rowid);
  for (auto it = range.first; it != range.second;) {
    Lob* l = it->second;
    if (!SameFile(l->rowConn, c) || sqlite3_stricmp(l->originTable.c_str(), table) != 0 ||
        (written >= 0 && written != l->originIndex)) {
      ++it;
      continue;
    }
    sqlite3_value* old = nullptr;
    sb4 ora = ora::kNonexistentLobValue;
    std::string value;
    if (sqlite3_preupdate_old(db, l->originIndex, &old) == SQLITE_OK && old) {
      const int type = sqlite3_value_type(old);
      const void* p = type == SQLITE_BLOB ? sqlite3_value_blob(old) : sqlite3_value_text(old);
      if (type != SQLITE_NULL && (p || sqlite3_value_bytes(old) == 0)) {
        value.assign(static_cast<const char*>(p ? p : ""), static_cast<size_t>(sqlite3_value_bytes(old)));
        ora = 0;
      }
    }
    Settle(l, ora, std::move(value));
    it = kept.erase(it);
  }
}

Lob::~Lob() { LeaveRow(this); }

}  // namespace engine

using namespace engine;

namespace {

sword WriteLob32(OCISvcCtx* svchp, OCIError* errhp, OCILobLocator* locp, ub4* amtp, ub4 offset, bool append, void* bufp,
                 ub4 buflen, ub1 piece, void* ctxp, OCICallbackLobWrite cbfp) {
  if (!amtp) {
    LobCall c = Begin(svchp, errhp, locp, false);
    return c.status != OCI_SUCCESS ? c.status : SetError(errhp, ora::kIllegalLobParameter);
  }
  LobWriteRequest req;
  req.offset = offset;
  req.append = append;
  req.bytes = *amtp;
  req.buf = bufp;
  req.buflen = buflen;
  req.piece = piece;
  if (cbfp)
    req.source = [&](void** buf, std::uint64_t* len, ub1* next) {
      ub4 n = static_cast<ub4>(std::min<std::uint64_t>(*len, 0xFFFFFFFFu));
      const sb4 rc = cbfp(ctxp, *buf, &n, next);
      *len = n;
      return rc;
    };
  LobAmounts done;
  const sword status = WriteLob(svchp, errhp, locp, req, &done);
  if (status == OCI_SUCCESS) *amtp = static_cast<ub4>(done.units);
  return status;
}

}  // namespace

extern "C" {

sword OCILobAppend(OCISvcCtx* svchp, OCIError* errhp, OCILobLocator* dst_locp, OCILobLocator* src_locp) {
  LobCall c = BeginChange(svchp, errhp, dst_locp);
  if (c.status != OCI_SUCCESS) return c.status;
  Lob* src = LiveLob(src_locp);
  if (!src) return OCI_INVALID_HANDLE;
  if (!src->initialized || src->kind == LobKind::File) return SetError(errhp, ora::kInvalidLobLocator);
  if (const sb4 ora = LoadFromRow(src)) return SetError(errhp, ora);
  // A LOB appended to itself: its value is copied first.
  const std::string self = src == c.lob ? src->data : std::string();
  const std::string& add = src == c.lob ? self : src->data;
  return Splice(c.lob, c.svc, errhp, c.lob->data.size(), 0, add.data(), add.size());
}

sword OCILobAssign(OCIEnv* envhp, OCIError* errhp, const OCILobLocator* src_locp, OCILobLocator** dst_locpp) {
  Env* env = As<Env>(envhp, OCI_HTYPE_ENV);
  Lob* src = LiveLob(src_locp);
  if (!EnterCall(env && src && dst_locpp, errhp)) return OCI_INVALID_HANDLE;
  Lob* dst = *dst_locpp ? LiveLob(*dst_locpp) : nullptr;
  if (*dst_locpp && !dst) return OCI_INVALID_HANDLE;
  if (!dst) {
    dst = NewHandle<Lob>(src->type, env, env);
    if (!dst) return SetError(errhp, ora::kOutOfUserMemory);
  }
  if (dst != src) {
    LeaveRow(dst);
    if (src->inRow) {
      if (src->rowConn)
        KeepInRow(dst, src->rowConn, src->originTable, src->originColumn, src->originIndex, src->originRowid);
      else
        dst->inRow = true;  // a row gone: no value for either
    }
    dst->kind = src->kind;
    dst->initialized = src->initialized;
    dst->temporary = src->temporary;  // a temporary LOB is copied, not shared
    dst->buffering = false;
    dst->data = src->data;
    dst->hasOrigin = src->hasOrigin;
    dst->originSerial = src->originSerial;
    dst->originTable = src->originTable;
    dst->originColumn = src->originColumn;
    dst->originRowid = src->originRowid;
    dst->dirAlias = src->dirAlias;
    dst->fileName = src->fileName;
    dst->fileOpen = false;
    dst->openedBy = nullptr;
    dst->pollOffset = 0;
    dst->writing = false;
  }
  *dst_locpp = reinterpret_cast<OCILobLocator*>(dst);
  return OCI_SUCCESS;
}

sword OCILobCharSetForm(OCIEnv* envhp, OCIError* errhp, const OCILobLocator* locp, ub1* csfrm) {
  Lob* l = LiveLob(locp);
  if (!CheckHandle(envhp, OCI_HTYPE_ENV) || !l || !csfrm) return OCI_INVALID_HANDLE;
  if (!ClearErrors(errhp)) return OCI_INVALID_HANDLE;
  *csfrm = l->kind == LobKind::Clob ? SQLCS_IMPLICIT : 0;
  return OCI_SUCCESS;
}

sword OCILobCharSetId(OCIEnv* envhp, OCIError* errhp, const OCILobLocator* locp, ub2* csid) {
  Lob* l = LiveLob(locp);
  if (!CheckHandle(envhp, OCI_HTYPE_ENV) || !l || !csid) return OCI_INVALID_HANDLE;
  if (!ClearErrors(errhp)) return OCI_INVALID_HANDLE;
  *csid = l->kind == LobKind::Clob ? kCharsetId : 0;
  return OCI_SUCCESS;
}

sword OCILobCopy(OCISvcCtx* svchp, OCIError* errhp, OCILobLocator* dst_locp, OCILobLocator* src_locp, ub4 amount,
                 ub4 dst_offset, ub4 src_offset) {
  return LobCopy(svchp, errhp, dst_locp, src_locp, amount, dst_offset, src_offset);
}

sword OCILobCreateTemporary(OCISvcCtx* svchp, OCIError* errhp, OCILobLocator* locp, ub2 csid, ub1 csfrm, ub1 lobtype,
                            boolean cache, OCIDuration duration) {
  LobCall c = Begin(svchp, errhp, locp, false, false);
  if (c.status != OCI_SUCCESS) return c.status;
  if (lobtype != OCI_TEMP_BLOB && lobtype != OCI_TEMP_CLOB) return SetError(errhp, ora::kIllegalLobParameter);
  Lob* l = c.lob;
  l->kind = lobtype == OCI_TEMP_CLOB ? LobKind::Clob : LobKind::Blob;
  LeaveRow(l);
  l->initialized = true;
  l->temporary = true;
  l->data.clear();
  l->hasOrigin = false;
  l->pollOffset = 0;
  l->writing = false;
  return OCI_SUCCESS;
}

sword OCILobDisableBuffering(OCISvcCtx* svchp, OCIError* errhp, OCILobLocator* locp) {
  LobCall c = Begin(svchp, errhp, locp, false);
  if (c.status != OCI_SUCCESS) return c.status;
  c.lob->buffering = false;
  return OCI_SUCCESS;
}

sword OCILobEnableBuffering(OCISvcCtx* svchp, OCIError* errhp, OCILobLocator* locp) {
  LobCall c = Begin(svchp, errhp, locp, false);
  if (c.status != OCI_SUCCESS) return c.status;
  // Writes go through at once; buffering changes nothing the caller sees.
  c.lob->buffering = true;
  return OCI_SUCCESS;
}

sword OCILobErase(OCISvcCtx* svchp, OCIError* errhp, OCILobLocator* locp, ub4* amount, ub4 offset) {
  std::uint64_t n = amount ? *amount : 0;
  const sword status = LobErase(svchp, errhp, locp, amount ? &n : nullptr, offset);
  if (status == OCI_SUCCESS) *amount = static_cast<ub4>(n);
  return status;
}

sword OCILobFileClose(OCISvcCtx* svchp, OCIError* errhp, OCILobLocator* filep) {
  LobCall c = Begin(svchp, errhp, filep, true);
  if (c.status != OCI_SUCCESS) return c.status;
  c.lob->fileOpen = false;
  c.lob->openedBy = nullptr;
  return OCI_SUCCESS;
}

sword OCILobFileCloseAll(OCISvcCtx* svchp, OCIError* errhp) {
  SvcCtx* svc = LiveSvc(svchp);
  if (!EnterCall(svc, errhp)) return OCI_INVALID_HANDLE;
  if (!SessionConnection(svc, errhp)) return OCI_ERROR;
  ForEachHandle(OCI_DTYPE_FILE, [svc](Handle* h) {
    Lob* l = static_cast<Lob*>(h);
    if (l->openedBy == svc->server) {
      l->fileOpen = false;
      l->openedBy = nullptr;
    }
  });
  return OCI_SUCCESS;
}

sword OCILobFileExists(OCISvcCtx* svchp, OCIError* errhp, OCILobLocator* filep, boolean* flag) {
  LobCall c = Begin(svchp, errhp, filep, true);
  if (c.status != OCI_SUCCESS) return c.status;
  if (!flag) return SetError(errhp, ora::kIllegalLobParameter);
  std::string path;
  if (const sb4 ora = FilePath(c.lob, &path)) return SetError(errhp, ora, "FILEEXISTS");
  std::uint64_t size = 0;
  *flag = platform::RegularFileSize(path, &size) ? 1 : 0;
  return OCI_SUCCESS;
}

sword OCILobFileGetName(OCIEnv* envhp, OCIError* errhp, const OCILobLocator* filep, OraText* dir_alias, ub2* d_length,
                        OraText* filename, ub2* f_length) {
  Lob* l = LiveLob(filep);
  if (!CheckHandle(envhp, OCI_HTYPE_ENV) || !l) return OCI_INVALID_HANDLE;
  if (!ClearErrors(errhp)) return OCI_INVALID_HANDLE;
  if (l->kind != LobKind::File || !l->initialized) return SetError(errhp, ora::kInvalidLobLocator);
  if (!dir_alias || !d_length || !filename || !f_length) return SetError(errhp, ora::kIllegalLobParameter);
  // Each text goes with a terminating zero, so it must fit with one.
  if (l->dirAlias.size() >= *d_length || l->fileName.size() >= *f_length)
    return SetError(errhp, ora::kIllegalLobParameter);
  std::memcpy(dir_alias, l->dirAlias.c_str(), l->dirAlias.size() + 1);
  std::memcpy(filename, l->fileName.c_str(), l->fileName.size() + 1);
  *d_length = static_cast<ub2>(l->dirAlias.size());
  *f_length = static_cast<ub2>(l->fileName.size());
  return OCI_SUCCESS;
}

sword OCILobFileIsOpen(OCISvcCtx* svchp, OCIError* errhp, OCILobLocator* filep, boolean* flag) {
  LobCall c = Begin(svchp, errhp, filep, true);
  if (c.status != OCI_SUCCESS) return c.status;
  if (!flag) return SetError(errhp, ora::kIllegalLobParameter);
  *flag = c.lob->fileOpen ? 1 : 0;
  return OCI_SUCCESS;
}

sword OCILobFileOpen(OCISvcCtx* svchp, OCIError* errhp, OCILobLocator* filep, ub1 mode) {
  LobCall c = Begin(svchp, errhp, filep, true);
  if (c.status != OCI_SUCCESS) return c.status;
  if (mode != OCI_FILE_READONLY) return SetError(errhp, ora::kIllegalLobParameter);
  std::string path;
  if (const sb4 ora = FilePath(c.lob, &path)) return SetError(errhp, ora, "FILEOPEN");
  std::string none;
  if (!platform::ReadFileAt(path, 0, 0, &none)) return SetError(errhp, ora::kFileLobOperationFailed, "FILEOPEN");
  c.lob->fileOpen = true;
  c.lob->openedBy = c.svc->server;
  return OCI_SUCCESS;
}

sword OCILobFileSetName(OCIEnv* envhp, OCIError* errhp, OCILobLocator** filepp, const OraText* dir_alias, ub2 d_length,
                        const OraText* filename, ub2 f_length) {
  Env* env = As<Env>(envhp, OCI_HTYPE_ENV);
  if (!EnterCall(env && filepp, errhp)) return OCI_INVALID_HANDLE;
  Lob* l = *filepp ? LiveLob(*filepp) : nullptr;
  if (*filepp && !l) return OCI_INVALID_HANDLE;
  if (!dir_alias || !filename || d_length == 0 || f_length == 0) return SetError(errhp, ora::kIllegalLobParameter);
  if (!l) {
    l = NewHandle<Lob>(OCI_DTYPE_FILE, env, env);
    if (!l) return SetError(errhp, ora::kOutOfUserMemory);
  }
  LeaveRow(l);
  l->kind = LobKind::File;
  l->dirAlias.assign(reinterpret_cast<const char*>(dir_alias),
                     strnlen(reinterpret_cast<const char*>(dir_alias), d_length));
  l->fileName.assign(reinterpret_cast<const char*>(filename),
                     strnlen(reinterpret_cast<const char*>(filename), f_length));
  l->initialized = true;
  l->temporary = false;
  l->fileOpen = false;
  l->openedBy = nullptr;
  *filepp = reinterpret_cast<OCILobLocator*>(l);
  return OCI_SUCCESS;
}

sword OCILobFlushBuffer(OCISvcCtx* svchp, OCIError* errhp, OCILobLocator* locp, ub4 flag) {
  LobCall c = Begin(svchp, errhp, locp, false);
  return c.status;
}

sword OCILobFreeTemporary(OCISvcCtx* svchp, OCIError* errhp, OCILobLocator* locp) {
  LobCall c = Begin(svchp, errhp, locp, false);
  if (c.status != OCI_SUCCESS) return c.status;
  if (!c.lob->temporary) return SetError(errhp, ora::kInvalidLobLocator);
  c.lob->temporary = false;
  c.lob->initialized = false;
  c.lob->data.clear();
  c.lob->data.shrink_to_fit();
  return OCI_SUCCESS;
}

sword OCILobGetChunkSize(OCISvcCtx* svchp, OCIError* errhp, OCILobLocator* locp, ub4* chunk_size) {
  LobCall c = Begin(svchp, errhp, locp, false);
  if (c.status != OCI_SUCCESS) return c.status;
  if (!chunk_size) return SetError(errhp, ora::kIllegalLobParameter);
  *chunk_size = kLobChunkSize;
  return OCI_SUCCESS;
}

sword OCILobGetLength(OCISvcCtx* svchp, OCIError* errhp, OCILobLocator* locp, ub4* lenp) {
  std::uint64_t n = 0;
  const sword status = LobLength(svchp, errhp, locp, lenp ? &n : nullptr);
  if (status == OCI_SUCCESS) *lenp = static_cast<ub4>(std::min<std::uint64_t>(n, 0xFFFFFFFFu));
  return status;
}

sword OCILobIsEqual(OCIEnv* envhp, const OCILobLocator* x, const OCILobLocator* y, boolean* is_equal) {
  Lob* a = LiveLob(x);
  Lob* b = LiveLob(y);
  if (!CheckHandle(envhp, OCI_HTYPE_ENV) || !a || !b || !is_equal) return OCI_INVALID_HANDLE;
  bool equal = a == b;
  if (!equal && a->kind == b->kind && a->initialized && b->initialized) {
    if (a->kind == LobKind::File)
      equal = Upper(a->dirAlias) == Upper(b->dirAlias) && a->fileName == b->fileName;
    else if (a->hasOrigin && b->hasOrigin && !a->temporary && !b->temporary)
      equal = a->originSerial == b->originSerial && a->originTable == b->originTable &&
              a->originColumn == b->originColumn && a->originRowid == b->originRowid;
  }
  *is_equal = equal ? 1 : 0;
  return OCI_SUCCESS;
}

sword OCILobIsTemporary(OCIEnv* envhp, OCIError* errhp, OCILobLocator* locp, boolean* is_temporary) {
  Lob* l = LiveLob(locp);
  if (!CheckHandle(envhp, OCI_HTYPE_ENV) || !l || !is_temporary) return OCI_INVALID_HANDLE;
  if (!ClearErrors(errhp)) return OCI_INVALID_HANDLE;
  *is_temporary = l->temporary ? 1 : 0;
  return OCI_SUCCESS;
}

sword OCILobLoadFromFile(OCISvcCtx* svchp, OCIError* errhp, OCILobLocator* dst_locp, OCILobLocator* src_locp,
                         ub4 amount, ub4 dst_offset, ub4 src_offset) {
  return LobLoadFromFile(svchp, errhp, dst_locp, src_locp, amount, dst_offset, src_offset);
}

sword OCILobLocatorIsInit(OCIEnv* envhp, OCIError* errhp, const OCILobLocator* locp, boolean* is_initialized) {
  Lob* l = LiveLob(locp);
  if (!CheckHandle(envhp, OCI_HTYPE_ENV) || !l || !is_initialized) return OCI_INVALID_HANDLE;
  if (!ClearErrors(errhp)) return OCI_INVALID_HANDLE;
  *is_initialized = l->initialized ? 1 : 0;
  return OCI_SUCCESS;
}

// amtp in: the amount (characters of a CLOB, bytes otherwise), 0 for all
// from offset on; out: the bytes now in the buffer. More than the buffer
// holds is read in pieces: through the callback, or by polling, where each
// call returns OCI_NEED_DATA until the last piece.
sword OCILobRead(OCISvcCtx* svchp, OCIError* errhp, OCILobLocator* locp, ub4* amtp, ub4 offset, void* bufp, ub4 bufl,
                 void* ctxp, OCICallbackLobRead cbfp, ub2 csid, ub1 csfrm) {
  if (!amtp) {
    LobCall c = BeginAny(svchp, errhp, locp);
    return c.status != OCI_SUCCESS ? c.status : SetError(errhp, ora::kIllegalLobParameter);
  }
  LobReadRequest req;
  req.offset = offset;
  req.units = *amtp;
  req.buf = bufp;
  req.bufl = bufl;
  req.mode = cbfp ? LobReadMode::Callback : LobReadMode::Poll;
  if (cbfp)
    req.sink = [&](const void* buf, std::uint64_t len, ub1 piece, void**, std::uint64_t*) {
      return cbfp(ctxp, buf, static_cast<ub4>(len), piece);
    };
  LobAmounts done;
  const sword status = ReadLob(svchp, errhp, locp, req, &done);
  if (status == OCI_SUCCESS || status == OCI_NEED_DATA || status == OCI_NO_DATA || done.bytes > 0)
    *amtp = static_cast<ub4>(done.bytes);
  return status;
}

sword OCILobTrim(OCISvcCtx* svchp, OCIError* errhp, OCILobLocator* locp, ub4 newlen) {
  return LobTrim(svchp, errhp, locp, newlen);
}

}  // extern "C"

extern "C" {

// amtp in: the bytes to write (0: the buffer's length in one piece, unknown
// in pieces); out: what was written, in characters for a CLOB. In pieces,
// OCI_NEED_DATA asks for the next one until the last is in.
sword OCILobWrite(OCISvcCtx* svchp, OCIError* errhp, OCILobLocator* locp, ub4* amtp, ub4 offset, void* bufp, ub4 buflen,
                  ub1 piece, void* ctxp, OCICallbackLobWrite cbfp, ub2 csid, ub1 csfrm) {
  return WriteLob32(svchp, errhp, locp, amtp, offset, false, bufp, buflen, piece, ctxp, cbfp);
}

sword OCILobWriteAppend(OCISvcCtx* svchp, OCIError* errhp, OCILobLocator* locp, ub4* amtp, void* bufp, ub4 buflen,
                        ub1 piece, void* ctxp, OCICallbackLobWrite cbfp, ub2 csid, ub1 csfrm) {
  return WriteLob32(svchp, errhp, locp, amtp, 0, true, bufp, buflen, piece, ctxp, cbfp);
}

}  // extern "C"
