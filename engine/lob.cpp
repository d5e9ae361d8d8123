// LOB and BFILE locators. A selected LOB keeps its value and the row it came
// from; changes through the locator are written back to that row. Temporary
// LOBs live in the locator. BFILEs are files in folders that the setting
// TOVAOCI_ENGINE_DIRECTORIES names by alias.
#include "engine_core.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

namespace engine {
namespace {

SvcCtx* LiveSvc(const void* h) { return As<SvcCtx>(h, OCI_HTYPE_SVCCTX); }

char PadByte(const Lob* l) { return l->kind == LobKind::Clob ? ' ' : '\0'; }

// The folder of a directory alias: TOVAOCI_ENGINE_DIRECTORIES="ALIAS=folder;OTHER=folder2".
bool DirectoryOf(const std::string& alias, std::filesystem::path* folder) {
  const std::string spec = Setting("TOVAOCI_ENGINE_DIRECTORIES");
  const std::string want = Upper(alias);
  size_t start = 0;
  while (start <= spec.size()) {
    size_t end = spec.find(';', start);
    if (end == std::string::npos) end = spec.size();
    const std::string entry = spec.substr(start, end - start);
    const size_t eq = entry.find('=');
    if (eq != std::string::npos && eq > 0 && Upper(entry.substr(0, eq)) == want && eq + 1 < entry.size()) {
      *folder = std::filesystem::path(entry.substr(eq + 1));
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
sb4 FilePath(const Lob* l, std::filesystem::path* path) {
  if (!l->initialized || l->kind != LobKind::File) return 22275;
  std::filesystem::path folder;
  if (!DirectoryOf(l->dirAlias, &folder) || !PlainFileName(l->fileName)) return 22285;
  *path = folder / l->fileName;
  return 0;
}

sb4 FileSize(const Lob* l, ub4* size) {
  std::filesystem::path path;
  if (const sb4 ora = FilePath(l, &path)) return ora;
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return 22285;
  const auto n = std::filesystem::file_size(path, ec);
  if (ec) return 22288;
  *size = n > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<ub4>(n);
  return 0;
}

// Reads up to n bytes of a BFILE from the 0-based position pos.
sb4 ReadFile(const Lob* l, ub4 pos, ub4 n, std::string* out) {
  std::filesystem::path path;
  if (const sb4 ora = FilePath(l, &path)) return ora;
  std::ifstream in(path, std::ios::binary);
  if (!in) return 22288;
  // No more room than the file has from pos on, whatever amount was asked.
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  if (ec) return 22288;
  n = pos >= size ? 0 : static_cast<ub4>(std::min<std::uintmax_t>(n, size - pos));
  in.seekg(pos);
  out->assign(n, '\0');
  in.read(out->data(), n);
  out->resize(static_cast<size_t>(in.gcount()));
  return 0;
}

// Stores value into the row the locator was selected from.
sword WriteBack(const Lob* l, const std::string& value, SvcCtx* svc, OCIError* err) {
  if (!l->hasOrigin) return SetError(err, 22920);
  Connection* c = SessionConnection(svc, err);
  if (!c) return OCI_ERROR;
  if (c->serial != l->originSerial) return SetError(err, 22920);
  sword status = BeginIfNeeded(c, err);
  if (status != OCI_SUCCESS) return status;
  auto quote = [](const std::string& n) {
    std::string q = "\"";
    for (char ch : n) {
      if (ch == '"') q += '"';
      q += ch;
    }
    return q + "\"";
  };
  const std::string sql = "UPDATE " + quote(l->originTable) + " SET " + quote(l->originColumn) + " = ?1 WHERE rowid = ?2";
  sqlite3_stmt* st = nullptr;
  int rc = sqlite3_prepare_v2(c->db, sql.c_str(), -1, &st, nullptr);
  if (rc != SQLITE_OK) return SqliteError(err, c->db, rc);
  if (l->kind == LobKind::Clob)
    sqlite3_bind_text(st, 1, value.data(), static_cast<int>(value.size()), SQLITE_STATIC);
  else
    sqlite3_bind_blob(st, 1, value.data(), static_cast<int>(value.size()), SQLITE_STATIC);
  sqlite3_bind_int64(st, 2, l->originRowid);
  rc = sqlite3_step(st);
  status = rc == SQLITE_DONE ? OCI_SUCCESS : SqliteError(err, c->db, rc);
  sqlite3_finalize(st);
  return status;
}

// The largest LOB value the session's database holds (SQLite's length limit).
size_t LobLimit(SvcCtx* svc) {
  Connection* c = SessionConnection(svc, nullptr);
  return c ? static_cast<size_t>(sqlite3_limit(c->db, SQLITE_LIMIT_LENGTH, -1)) : 0;
}

// True when n bytes written at the 1-based offset keep the value within
// what the database holds.
bool Fits(SvcCtx* svc, std::uint64_t offset, std::uint64_t n) { return offset - 1 + n <= LobLimit(svc); }

// Writes n bytes at the 1-based offset of data, padding a gap after the end.
void WriteAt(std::string& data, char pad, ub4 offset, const void* buf, size_t n) {
  const size_t pos = offset - 1;
  if (pos > data.size()) data.append(pos - data.size(), pad);
  if (pos + n > data.size()) data.resize(pos + n);
  if (n > 0) std::memcpy(data.data() + pos, buf, n);
}

// Changes the locator's value with change(value). The value of a row is
// stored there first, and the locator keeps its old value when that fails,
// so a failed call changes nothing.
template <class F>
sword Change(Lob* l, SvcCtx* svc, OCIError* err, F change) {
  if (l->temporary) {
    change(l->data);
    return OCI_SUCCESS;
  }
  std::string next = l->data;
  change(next);
  const sword status = WriteBack(l, next, svc, err);
  if (status == OCI_SUCCESS) l->data.swap(next);
  return status;
}

// Common checks of calls on a service context and an internal LOB.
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
  if ((needInit && !c.lob->initialized) || isFile != wantFile) c.status = SetError(errhp, 22275);
  return c;
}

}  // namespace
}  // namespace engine

using namespace engine;

extern "C" {

sword OCILobAppend(OCISvcCtx* svchp, OCIError* errhp, OCILobLocator* dst_locp, OCILobLocator* src_locp) {
  LobCall c = Begin(svchp, errhp, dst_locp, false);
  if (c.status != OCI_SUCCESS) return c.status;
  Lob* src = LiveLob(src_locp);
  if (!src) return OCI_INVALID_HANDLE;
  if (!src->initialized || src->kind == LobKind::File) return SetError(errhp, 22275);
  if (!Fits(c.svc, c.lob->data.size() + 1, src->data.size())) return SetError(errhp, 22925);
  const std::string add = src->data;
  return Change(c.lob, c.svc, errhp, [&](std::string& v) { v += add; });
}

sword OCILobAssign(OCIEnv* envhp, OCIError* errhp, const OCILobLocator* src_locp, OCILobLocator** dst_locpp) {
  Env* env = As<Env>(envhp, OCI_HTYPE_ENV);
  Lob* src = LiveLob(src_locp);
  if (!env || !src || !dst_locpp) return OCI_INVALID_HANDLE;
  if (!ClearErrors(errhp)) return OCI_INVALID_HANDLE;
  Lob* dst = *dst_locpp ? LiveLob(*dst_locpp) : nullptr;
  if (*dst_locpp && !dst) return OCI_INVALID_HANDLE;
  if (!dst) {
    dst = NewHandle<Lob>(src->type, env, env);
    if (!dst) return SetError(errhp, 1019);
  }
  if (dst != src) {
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
  LobCall c = Begin(svchp, errhp, dst_locp, false);
  if (c.status != OCI_SUCCESS) return c.status;
  Lob* src = LiveLob(src_locp);
  if (!src) return OCI_INVALID_HANDLE;
  if (!src->initialized || src->kind == LobKind::File) return SetError(errhp, 22275);
  if (dst_offset == 0 || src_offset == 0) return SetError(errhp, 24801);
  const std::string piece = src_offset - 1 < src->data.size() ? src->data.substr(src_offset - 1, amount) : std::string();
  if (!Fits(c.svc, dst_offset, piece.size())) return SetError(errhp, 22925);
  const char pad = PadByte(c.lob);
  return Change(c.lob, c.svc, errhp, [&](std::string& v) { WriteAt(v, pad, dst_offset, piece.data(), piece.size()); });
}

sword OCILobCreateTemporary(OCISvcCtx* svchp, OCIError* errhp, OCILobLocator* locp, ub2 csid, ub1 csfrm, ub1 lobtype,
                            boolean cache, OCIDuration duration) {
  LobCall c = Begin(svchp, errhp, locp, false, false);
  if (c.status != OCI_SUCCESS) return c.status;
  if (lobtype != OCI_TEMP_BLOB && lobtype != OCI_TEMP_CLOB) return SetError(errhp, 24801);
  Lob* l = c.lob;
  l->kind = lobtype == OCI_TEMP_CLOB ? LobKind::Clob : LobKind::Blob;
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
  LobCall c = Begin(svchp, errhp, locp, false);
  if (c.status != OCI_SUCCESS) return c.status;
  if (!amount || offset == 0) return SetError(errhp, 24801);
  Lob* l = c.lob;
  const size_t pos = offset - 1;
  const size_t n = pos < l->data.size() ? std::min<size_t>(*amount, l->data.size() - pos) : 0;
  *amount = static_cast<ub4>(n);
  const char pad = PadByte(l);
  return Change(l, c.svc, errhp, [&](std::string& v) {
    if (n > 0) std::memset(v.data() + pos, pad, n);
  });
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
  if (!svc) return OCI_INVALID_HANDLE;
  if (!ClearErrors(errhp)) return OCI_INVALID_HANDLE;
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
  if (!flag) return SetError(errhp, 24801);
  std::filesystem::path path;
  if (const sb4 ora = FilePath(c.lob, &path)) return SetError(errhp, ora, "FILEEXISTS");
  std::error_code ec;
  *flag = std::filesystem::is_regular_file(path, ec) ? 1 : 0;
  return OCI_SUCCESS;
}

sword OCILobFileGetName(OCIEnv* envhp, OCIError* errhp, const OCILobLocator* filep, OraText* dir_alias, ub2* d_length,
                        OraText* filename, ub2* f_length) {
  Lob* l = LiveLob(filep);
  if (!CheckHandle(envhp, OCI_HTYPE_ENV) || !l) return OCI_INVALID_HANDLE;
  if (!ClearErrors(errhp)) return OCI_INVALID_HANDLE;
  if (l->kind != LobKind::File || !l->initialized) return SetError(errhp, 22275);
  if (!dir_alias || !d_length || !filename || !f_length) return SetError(errhp, 24801);
  // Each text goes with a terminating zero, so it must fit with one.
  if (l->dirAlias.size() >= *d_length || l->fileName.size() >= *f_length) return SetError(errhp, 24801);
  std::memcpy(dir_alias, l->dirAlias.c_str(), l->dirAlias.size() + 1);
  std::memcpy(filename, l->fileName.c_str(), l->fileName.size() + 1);
  *d_length = static_cast<ub2>(l->dirAlias.size());
  *f_length = static_cast<ub2>(l->fileName.size());
  return OCI_SUCCESS;
}

sword OCILobFileIsOpen(OCISvcCtx* svchp, OCIError* errhp, OCILobLocator* filep, boolean* flag) {
  LobCall c = Begin(svchp, errhp, filep, true);
  if (c.status != OCI_SUCCESS) return c.status;
  if (!flag) return SetError(errhp, 24801);
  *flag = c.lob->fileOpen ? 1 : 0;
  return OCI_SUCCESS;
}

sword OCILobFileOpen(OCISvcCtx* svchp, OCIError* errhp, OCILobLocator* filep, ub1 mode) {
  LobCall c = Begin(svchp, errhp, filep, true);
  if (c.status != OCI_SUCCESS) return c.status;
  if (mode != OCI_FILE_READONLY) return SetError(errhp, 24801);
  std::filesystem::path path;
  if (const sb4 ora = FilePath(c.lob, &path)) return SetError(errhp, ora, "FILEOPEN");
  std::ifstream in(path, std::ios::binary);
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec) || !in) return SetError(errhp, 22288, "FILEOPEN");
  c.lob->fileOpen = true;
  c.lob->openedBy = c.svc->server;
  return OCI_SUCCESS;
}

sword OCILobFileSetName(OCIEnv* envhp, OCIError* errhp, OCILobLocator** filepp, const OraText* dir_alias, ub2 d_length,
                        const OraText* filename, ub2 f_length) {
  Env* env = As<Env>(envhp, OCI_HTYPE_ENV);
  if (!env || !filepp) return OCI_INVALID_HANDLE;
  if (!ClearErrors(errhp)) return OCI_INVALID_HANDLE;
  Lob* l = *filepp ? LiveLob(*filepp) : nullptr;
  if (*filepp && !l) return OCI_INVALID_HANDLE;
  if (!dir_alias || !filename || d_length == 0 || f_length == 0) return SetError(errhp, 24801);
  if (!l) {
    l = NewHandle<Lob>(OCI_DTYPE_FILE, env, env);
    if (!l) return SetError(errhp, 1019);
  }
  l->kind = LobKind::File;
  l->dirAlias.assign(reinterpret_cast<const char*>(dir_alias), strnlen(reinterpret_cast<const char*>(dir_alias), d_length));
  l->fileName.assign(reinterpret_cast<const char*>(filename), strnlen(reinterpret_cast<const char*>(filename), f_length));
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
  if (!c.lob->temporary) return SetError(errhp, 22275);
  c.lob->temporary = false;
  c.lob->initialized = false;
  c.lob->data.clear();
  c.lob->data.shrink_to_fit();
  return OCI_SUCCESS;
}

sword OCILobGetChunkSize(OCISvcCtx* svchp, OCIError* errhp, OCILobLocator* locp, ub4* chunk_size) {
  LobCall c = Begin(svchp, errhp, locp, false);
  if (c.status != OCI_SUCCESS) return c.status;
  if (!chunk_size) return SetError(errhp, 24801);
  *chunk_size = kLobChunkSize;
  return OCI_SUCCESS;
}

sword OCILobGetLength(OCISvcCtx* svchp, OCIError* errhp, OCILobLocator* locp, ub4* lenp) {
  Lob* l = LiveLob(locp);
  LobCall c = Begin(svchp, errhp, locp, l && l->kind == LobKind::File);
  if (c.status != OCI_SUCCESS) return c.status;
  if (!lenp) return SetError(errhp, 24801);
  if (c.lob->kind == LobKind::File) {
    const sb4 ora = FileSize(c.lob, lenp);
    return ora ? SetError(errhp, ora, "GETLENGTH") : OCI_SUCCESS;
  }
  *lenp = static_cast<ub4>(c.lob->data.size());
  return OCI_SUCCESS;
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
  LobCall c = Begin(svchp, errhp, dst_locp, false);
  if (c.status != OCI_SUCCESS) return c.status;
  Lob* src = LiveLob(src_locp);
  if (!src) return OCI_INVALID_HANDLE;
  if (src->kind != LobKind::File || !src->initialized) return SetError(errhp, 22275);
  if (!src->fileOpen) return SetError(errhp, 22289, "FILEREAD");
  if (dst_offset == 0 || src_offset == 0) return SetError(errhp, 24801);
  std::string bytes;
  if (const sb4 ora = ReadFile(src, src_offset - 1, amount, &bytes)) return SetError(errhp, ora, "FILEREAD");
  if (bytes.size() < amount) return SetError(errhp, 22993);
  if (!Fits(c.svc, dst_offset, bytes.size())) return SetError(errhp, 22925);
  const char pad = PadByte(c.lob);
  return Change(c.lob, c.svc, errhp, [&](std::string& v) { WriteAt(v, pad, dst_offset, bytes.data(), bytes.size()); });
}

sword OCILobLocatorIsInit(OCIEnv* envhp, OCIError* errhp, const OCILobLocator* locp, boolean* is_initialized) {
  Lob* l = LiveLob(locp);
  if (!CheckHandle(envhp, OCI_HTYPE_ENV) || !l || !is_initialized) return OCI_INVALID_HANDLE;
  if (!ClearErrors(errhp)) return OCI_INVALID_HANDLE;
  *is_initialized = l->initialized ? 1 : 0;
  return OCI_SUCCESS;
}

sword OCILobRead(OCISvcCtx* svchp, OCIError* errhp, OCILobLocator* locp, ub4* amtp, ub4 offset, void* bufp, ub4 bufl,
                 void* ctxp, OCICallbackLobRead cbfp, ub2 csid, ub1 csfrm) {
  Lob* l0 = LiveLob(locp);
  LobCall c = Begin(svchp, errhp, locp, l0 && l0->kind == LobKind::File);
  if (c.status != OCI_SUCCESS) return c.status;
  Lob* l = c.lob;
  if (!amtp || offset == 0 || (bufl > 0 && !bufp)) return SetError(errhp, 24801);
  // The bytes from offset on.
  std::string fileBytes;
  const char* data;
  size_t len;
  ub4 start = offset - 1;
  const bool polling = !cbfp && *amtp == 0;
  if (polling && l->pollOffset > 0) start = l->pollOffset - 1;
  const ub4 absStart = start;
  if (l->kind == LobKind::File) {
    if (!l->fileOpen) return SetError(errhp, 22289, "FILEREAD");
    ub4 size = 0;
    if (const sb4 ora = FileSize(l, &size)) return SetError(errhp, ora, "FILEREAD");
    const ub4 want = start < size ? size - start : 0;
    if (const sb4 ora = ReadFile(l, start, want, &fileBytes)) return SetError(errhp, ora, "FILEREAD");
    data = fileBytes.data();
    len = fileBytes.size();
    start = 0;
  } else {
    data = l->data.data() + std::min<size_t>(start, l->data.size());
    len = start < l->data.size() ? l->data.size() - start : 0;
  }
  if (cbfp) {
    const size_t total = *amtp == 0 ? len : std::min<size_t>(*amtp, len);
    if (bufl == 0 && total > 0) return SetError(errhp, 24801);
    size_t done = 0;
    do {
      const size_t n = std::min<size_t>(bufl, total - done);
      if (n > 0) std::memcpy(bufp, data + done, n);
      const bool first = done == 0;
      done += n;
      const bool last = done >= total;
      const ub1 piece = first && last ? OCI_ONE_PIECE : first ? OCI_FIRST_PIECE : last ? OCI_LAST_PIECE : OCI_NEXT_PIECE;
      if (cbfp(ctxp, bufp, static_cast<ub4>(n), piece) != OCI_CONTINUE) {
        *amtp = static_cast<ub4>(done);
        return SetError(errhp, 24343);
      }
    } while (done < total);
    *amtp = static_cast<ub4>(total);
    return OCI_SUCCESS;
  }
  if (polling) {
    // Streaming: as much as fits now, OCI_NEED_DATA while more remains.
    const size_t n = std::min<size_t>(bufl, len);
    if (n > 0) std::memcpy(bufp, data, n);
    *amtp = static_cast<ub4>(n);
    if (n < len) {
      l->pollOffset = static_cast<ub4>(absStart + n + 1);
      return OCI_NEED_DATA;
    }
    l->pollOffset = 0;
    return OCI_SUCCESS;
  }
  const size_t n = std::min<size_t>({static_cast<size_t>(*amtp), static_cast<size_t>(bufl), len});
  if (n > 0) std::memcpy(bufp, data, n);
  *amtp = static_cast<ub4>(n);
  if (n == 0 && len == 0 && offset > 1) return OCI_NO_DATA;
  return OCI_SUCCESS;
}

sword OCILobTrim(OCISvcCtx* svchp, OCIError* errhp, OCILobLocator* locp, ub4 newlen) {
  LobCall c = Begin(svchp, errhp, locp, false);
  if (c.status != OCI_SUCCESS) return c.status;
  if (newlen > c.lob->data.size()) return SetError(errhp, 22926);
  return Change(c.lob, c.svc, errhp, [&](std::string& v) { v.resize(newlen); });
}

}  // extern "C"

namespace {

// Writes at offset (1-based; 0 means after the end) in one piece, in pieces
// the caller polls for, or through the write callback.
sword WriteLob(OCISvcCtx* svchp, OCIError* errhp, OCILobLocator* locp, ub4* amtp, ub4 offset, bool append, void* bufp,
               ub4 buflen, ub1 piece, void* ctxp, OCICallbackLobWrite cbfp) {
  LobCall c = Begin(svchp, errhp, locp, false);
  if (c.status != OCI_SUCCESS) return c.status;
  Lob* l = c.lob;
  if (!amtp || (!append && offset == 0) || (buflen > 0 && !bufp)) return SetError(errhp, 24801);
  if (piece == OCI_ONE_PIECE) {
    const ub4 n = *amtp == 0 ? buflen : std::min(*amtp, buflen);
    l->writing = false;
    *amtp = n;
    if (n == 0) return OCI_SUCCESS;  // nothing to write changes nothing
    const ub4 at = append ? static_cast<ub4>(l->data.size() + 1) : offset;
    if (!Fits(c.svc, at, n)) return SetError(errhp, 22925);
    const char pad = PadByte(l);
    return Change(l, c.svc, errhp, [&](std::string& v) { WriteAt(v, pad, at, bufp, n); });
  }
  if (piece == OCI_FIRST_PIECE) {
    l->writing = true;
    l->writeOffset = append ? static_cast<ub4>(l->data.size() + 1) : offset;
    l->pending.clear();
  } else if (!l->writing) {
    return SetError(errhp, 24801);
  }
  // The pieces gather apart from the value and go in together with the last,
  // so a write that fails on the way changes nothing.
  auto abandon = [l](sword status) {
    l->writing = false;
    l->pending.clear();
    l->pending.shrink_to_fit();
    return status;
  };
  for (;;) {
    if (!Fits(c.svc, l->writeOffset, std::uint64_t{l->pending.size()} + buflen)) return abandon(SetError(errhp, 22925));
    if (buflen > 0) l->pending.append(static_cast<const char*>(bufp), buflen);
    if (piece == OCI_LAST_PIECE) break;
    if (!cbfp) return OCI_NEED_DATA;
    ub4 len = buflen;
    if (cbfp(ctxp, bufp, &len, &piece) != OCI_CONTINUE) return abandon(SetError(errhp, 24343));
    buflen = len;
    if (piece != OCI_NEXT_PIECE && piece != OCI_LAST_PIECE) piece = OCI_LAST_PIECE;
  }
  const std::string pieces = std::move(l->pending);
  abandon(OCI_SUCCESS);
  *amtp = static_cast<ub4>(pieces.size());
  const char pad = PadByte(l);
  const ub4 at = l->writeOffset;
  return Change(l, c.svc, errhp, [&](std::string& v) { WriteAt(v, pad, at, pieces.data(), pieces.size()); });
}

}  // namespace

extern "C" {

sword OCILobWrite(OCISvcCtx* svchp, OCIError* errhp, OCILobLocator* locp, ub4* amtp, ub4 offset, void* bufp,
                  ub4 buflen, ub1 piece, void* ctxp, OCICallbackLobWrite cbfp, ub2 csid, ub1 csfrm) {
  return WriteLob(svchp, errhp, locp, amtp, offset, false, bufp, buflen, piece, ctxp, cbfp);
}

sword OCILobWriteAppend(OCISvcCtx* svchp, OCIError* errhp, OCILobLocator* locp, ub4* amtp, void* bufp, ub4 buflen,
                        ub1 piece, void* ctxp, OCICallbackLobWrite cbfp, ub2 csid, ub1 csfrm) {
  return WriteLob(svchp, errhp, locp, amtp, 0, true, bufp, buflen, piece, ctxp, cbfp);
}

}  // extern "C"
