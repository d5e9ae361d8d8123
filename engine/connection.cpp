// Servers, sessions, log-on with the database's own users, transactions and
// the translation of SQLite errors into Oracle errors.
#include "engine_core.h"
#include "oci/oci_extra.h"
#include "platform/platform.h"
#include "sql/parser.h"
#include "sqlfunc/sqlfunc.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace engine {

std::uint64_t NextSerial() {
  static std::atomic<std::uint64_t> serial{0};
  return ++serial;
}

Connection::~Connection() {
  // LOBs kept in this connection's rows take their values while it can still read them.
  LoadAllFromRows(this, false);
  if (db) sqlite3_close_v2(db);
}

Server::~Server() {
  if (!conn) return;
  // Statements compiled on this database cannot outlive it.
  Connection* c = conn.get();
  ForEachHandle(OCI_HTYPE_STMT, [c](Handle* h) {
    Stmt* s = static_cast<Stmt*>(h);
    if (s->conn == c) s->Finalize();
  });
}

Session::~Session() {
  // Wipe the password before the memory goes back.
  platform::Wipe(password.data(), password.size());
}

namespace {

// nvl(a, b): a unless it is NULL.
void NvlFunction(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  sqlite3_result_value(ctx, sqlite3_value_type(argv[0]) == SQLITE_NULL ? argv[1] : argv[0]);
}

void EmptyBlobFunction(sqlite3_context* ctx, int, sqlite3_value**) { sqlite3_result_zeroblob(ctx, 0); }
void EmptyClobFunction(sqlite3_context* ctx, int, sqlite3_value**) { sqlite3_result_text(ctx, "", 0, SQLITE_STATIC); }

constexpr const char* kUsersTable = "tova_users";

int ExecSql(sqlite3* db, const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr); }

int KdfIterations() {
  const long n = std::strtol(Setting("TOVAOCI_ENGINE_KDF_ITERATIONS", "100000").c_str(), nullptr, 10);
  return n < 1000 ? 1000 : n > 10000000 ? 10000000 : static_cast<int>(n);
}

bool DeriveKey(const std::string& password, const unsigned char* salt, int saltLen, int iterations, unsigned char* out,
               int outLen) {
  return saltLen >= 0 && iterations > 0 && outLen >= 0 &&
         platform::DeriveKeyPbkdf2Sha256(password, salt, static_cast<size_t>(saltLen),
                                         static_cast<unsigned>(iterations), out, static_cast<size_t>(outLen));
}

constexpr int kSaltLen = 16;
constexpr int kHashLen = 32;

// Stores (or replaces) the salted hash of a user's password.
int StoreUser(sqlite3* db, const std::string& user, const std::string& password) {
  unsigned char salt[kSaltLen];
  unsigned char hash[kHashLen];
  const int iterations = KdfIterations();
  if (!platform::RandomBytes(salt, kSaltLen)) return SQLITE_ERROR;
  if (!DeriveKey(password, salt, kSaltLen, iterations, hash, kHashLen)) return SQLITE_ERROR;
  sqlite3_stmt* st = nullptr;
  int rc = sqlite3_prepare_v2(
      db, "INSERT OR REPLACE INTO tova_users(name, salt, hash, iterations) VALUES (?1, ?2, ?3, ?4)", -1, &st, nullptr);
  if (rc == SQLITE_OK) {
    sqlite3_bind_text(st, 1, user.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_blob(st, 2, salt, kSaltLen, SQLITE_TRANSIENT);
    sqlite3_bind_blob(st, 3, hash, kHashLen, SQLITE_TRANSIENT);
    sqlite3_bind_int(st, 4, iterations);
    rc = sqlite3_step(st);
    rc = rc == SQLITE_DONE ? SQLITE_OK : rc;
  }
  sqlite3_finalize(st);
  platform::Wipe(hash, sizeof hash);
  return rc;
}

// True when user and password match the users table.
bool CheckUser(sqlite3* db, const std::string& user, const std::string& password) {
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db, "SELECT salt, hash, iterations FROM tova_users WHERE name = ?1", -1, &st, nullptr) !=
      SQLITE_OK)
    return false;
  sqlite3_bind_text(st, 1, user.c_str(), -1, SQLITE_TRANSIENT);
  bool ok = false;
  if (sqlite3_step(st) == SQLITE_ROW) {
    const int saltLen = sqlite3_column_bytes(st, 0);
    const int hashLen = sqlite3_column_bytes(st, 1);
    const int iterations = sqlite3_column_int(st, 2);
    const auto* salt = static_cast<const unsigned char*>(sqlite3_column_blob(st, 0));
    const auto* stored = static_cast<const unsigned char*>(sqlite3_column_blob(st, 1));
    unsigned char hash[kHashLen];
    if (hashLen == kHashLen && saltLen > 0 && iterations > 0 && salt && stored &&
        DeriveKey(password, salt, saltLen, iterations, hash, kHashLen))
      ok = platform::SameBytes(hash, stored, kHashLen);
    platform::Wipe(hash, sizeof hash);
  }
  sqlite3_finalize(st);
  return ok;
}

bool HasUsersTable(sqlite3* db) {
  sqlite3_stmt* st = nullptr;
  bool found = false;
  if (sqlite3_prepare_v2(db, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?1", -1, &st, nullptr) ==
      SQLITE_OK) {
    sqlite3_bind_text(st, 1, kUsersTable, -1, SQLITE_STATIC);
    found = sqlite3_step(st) == SQLITE_ROW;
  }
  sqlite3_finalize(st);
  return found;
}

std::string UpperName(const char* p, size_t n) {
  std::string s(p ? p : "", p ? n : 0);
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// A database without users gets its first user from the settings.
sb4 EnsureUsers(sqlite3* db, std::string* detail) {
  if (HasUsersTable(db)) return 0;
  const std::string user = Setting("TOVAOCI_ENGINE_USER");
  const std::string password = Setting("TOVAOCI_ENGINE_PASSWORD");
  if (user.empty() || password.empty()) {
    *detail = "the database has no users and TOVAOCI_ENGINE_USER / TOVAOCI_ENGINE_PASSWORD are not set";
    return ora::kInvalidLogon;
  }
  if (ExecSql(db,
              "CREATE TABLE tova_users(name TEXT PRIMARY KEY, salt BLOB NOT NULL, hash BLOB NOT NULL, "
              "iterations INTEGER NOT NULL)") != SQLITE_OK ||
      StoreUser(db, UpperName(user.data(), user.size()), password) != SQLITE_OK) {
    *detail = sqlite3_errmsg(db);
    return ora::kInternalError;
  }
  return 0;
}

// SQLite's update hook: the row id of the row changed last.
void RecordChange(void* conn, int, const char*, const char*, sqlite3_int64 rowid) {
  auto* c = static_cast<Connection*>(conn);
  c->changed = true;
  c->changedRowid = rowid;
}

Server* LiveServer(const void* h) { return As<Server>(h, OCI_HTYPE_SERVER); }
Session* LiveSession(const void* h) { return As<Session>(h, OCI_HTYPE_SESSION); }

}  // namespace

sb4 OpenConnection(const std::string& requested, bool threaded, std::unique_ptr<Connection>* out, std::string* detail) {
  std::string name = requested;
  if (name.empty()) name = Setting("TOVAOCI_ENGINE_DATABASE", ":memory:");
  if (name.empty()) name = ":memory:";
  sqlite3* db = nullptr;
  // Without OCI_THREADED the environment is used by one thread at a time, and
  // the connection needs no mutex of its own.
  const int flags =
      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | (threaded ? SQLITE_OPEN_FULLMUTEX : SQLITE_OPEN_NOMUTEX);
  const int rc = sqlite3_open_v2(name.c_str(), &db, flags, nullptr);
  if (rc != SQLITE_OK) {
    *detail = db ? sqlite3_errmsg(db) : "out of memory";
    sqlite3_close_v2(db);
    return ora::kCannotResolveConnectIdentifier;
  }
  auto conn = std::make_unique<Connection>();
  conn->db = db;
  conn->name = name;
  conn->serial = NextSerial();
  const long timeout = std::strtol(Setting("TOVAOCI_ENGINE_BUSY_TIMEOUT", "2000").c_str(), nullptr, 10);
  sqlite3_busy_timeout(db, timeout < 0 ? 0 : static_cast<int>(timeout));
  sqlite3_extended_result_codes(db, 1);
  // Readers see the last committed state while another session writes.
  if (name != ":memory:") ExecSql(db, "PRAGMA journal_mode=WAL");
  ExecSql(db, "PRAGMA foreign_keys=ON");
  // A file that is no database shows here.
  if (ExecSql(db, "SELECT count(*) FROM sqlite_master") != SQLITE_OK) {
    *detail = sqlite3_errmsg(db);
    return ora::kCannotResolveConnectIdentifier;
  }
  RegisterOracleFunctions(db);
  if (const sb4 ora = UpgradeStorageForms(db, detail)) return ora;
  sqlite3_update_hook(db, RecordChange, conn.get());
  // A row about to change gives its old value to the LOBs kept in it.
  sqlite3_preupdate_hook(db, RowChanging, conn.get());
  if (const char* file = sqlite3_db_filename(db, "main")) conn->file = file;
  sqlite3_create_function(db, "nvl", 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, NvlFunction, nullptr, nullptr);
  sqlite3_create_function(db, "empty_blob", 0, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, EmptyBlobFunction, nullptr,
                          nullptr);
  sqlite3_create_function(db, "empty_clob", 0, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, EmptyClobFunction, nullptr,
                          nullptr);
  if (ExecSql(db, "CREATE TEMP TABLE dual(dummy TEXT); INSERT INTO temp.dual VALUES ('X')") != SQLITE_OK) {
    *detail = sqlite3_errmsg(db);
    return ora::kInternalError;
  }
  const sb4 ora = EnsureUsers(db, detail);
  if (ora != 0) return ora;
  *out = std::move(conn);
  return 0;
}

Connection* SessionConnection(SvcCtx* svc, OCIError* err) {
  Server* srv = svc ? LiveServer(svc->server) : nullptr;
  Session* ses = svc ? LiveSession(svc->session) : nullptr;
  if (!srv || !srv->conn || !ses || !ses->active || ses->server != srv) {
    SetError(err, ora::kNotLoggedOn);
    return nullptr;
  }
  return srv->conn.get();
}

sword BeginIfNeeded(Connection* c, OCIError* err) {
  if (!sqlite3_get_autocommit(c->db)) return OCI_SUCCESS;
  const int rc = ExecSql(c->db, "BEGIN IMMEDIATE");
  if (rc != SQLITE_OK) return SqliteError(err, c->db, rc);
  return OCI_SUCCESS;
}

namespace {

std::string After(const std::string& msg, const char* prefix) {
  const size_t p = msg.find(prefix);
  return p == std::string::npos ? std::string() : msg.substr(p + std::strlen(prefix));
}

std::string UpperText(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// "t.c" -> "\"T\".\"C\""
std::string QuotedColumn(const std::string& tc) {
  const size_t dot = tc.find('.');
  if (dot == std::string::npos) return Join({"\"", UpperText(tc), "\""});
  return Join({"\"", UpperText(tc.substr(0, dot)), "\".\"", UpperText(tc.substr(dot + 1)), "\""});
}

}  // namespace

sword SqliteError(OCIError* err, sqlite3* db, int rc) {
  return SqliteErrorText(err, rc, db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
}

sword SqliteErrorText(OCIError* err, int rc, const std::string& msg) {
  const int primary = rc & 0xff;
  // An engine function failed with an Oracle error: "ORA-NNNNN: message".
  if (msg.size() >= 9 && msg.compare(0, 4, "ORA-") == 0 &&
      std::all_of(msg.begin() + 4, msg.begin() + 9, [](char c) { return c >= '0' && c <= '9'; })) {
    // "ORA-NNNNN: " alone takes the message Oracle gives the number.
    if (msg.find_first_not_of(' ', 10) == std::string::npos) return SetError(err, std::atoi(msg.c_str() + 4));
    return SetErrorText(err, std::atoi(msg.c_str() + 4), msg);
  }
  switch (rc) {
    case SQLITE_CONSTRAINT_UNIQUE:
    case SQLITE_CONSTRAINT_PRIMARYKEY:
      return SetError(err, ora::kUniqueConstraintViolated, UpperText(After(msg, "failed: ")).c_str());
    case SQLITE_CONSTRAINT_NOTNULL:
      return SetError(err, ora::kCannotInsertNull, QuotedColumn(After(msg, "failed: ")).c_str());
    case SQLITE_CONSTRAINT_FOREIGNKEY: return SetError(err, ora::kParentKeyNotFound, "FOREIGN KEY");
    case SQLITE_CONSTRAINT_CHECK: {
      const std::string name = After(msg, "failed: ");
      // Checks the engine added to CREATE TABLE: tova_len|T|C|n, tova_num|T|C, tova_prec|T|C.
      std::vector<std::string> part;
      size_t start = 0;
      for (size_t i = 0; i <= name.size(); ++i)
        if (i == name.size() || name[i] == '|') {
          part.push_back(name.substr(start, i - start));
          start = i + 1;
        }
      if (part.size() == 4 && part[0] == "tova_len")
        return SetError(err, ora::kValueTooLargeForColumn,
                        Join({"\"", part[1], "\".\"", part[2], "\" (maximum: ", part[3], ")"}).c_str());
      if (part.size() == 3 && part[0] == "tova_num") return SetError(err, ora::kInvalidNumber);
      if (part.size() == 3 && part[0] == "tova_prec")
        return SetError(err, ora::kValueLargerThanSpecifiedPrecisionAllowed);
      return SetError(err, ora::kCheckConstraintViolated, UpperText(name).c_str());
    }
    default: break;
  }
  switch (primary) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED: return SetError(err, ora::kResourceBusyAcquireNowaitSpecifiedTimeout);
    case SQLITE_INTERRUPT: return SetError(err, ora::kUserCancel);
    case SQLITE_READONLY: return SetError(err, ora::kNotPerformInsertDeleteUpdateOperation);
    case SQLITE_MISMATCH: return SetError(err, ora::kInconsistentDatatypes);
    case SQLITE_NOMEM: return SetError(err, ora::kOutOfUserMemory);
    case SQLITE_CONSTRAINT: return SetError(err, ora::kCheckConstraintViolated, msg.c_str());
    case SQLITE_RANGE: return SetError(err, ora::kIllegalVariableName);
    default: break;
  }
  if (msg.rfind("no such table", 0) == 0) return SetError(err, ora::kTableNotFound, msg.c_str());
  if (msg.rfind("no such column", 0) == 0)
    return SetError(err, ora::kInvalidIdentifier,
                    Join({"\"", UpperText(After(msg, "no such column: ")), "\""}).c_str());
  if (msg.rfind("no such function", 0) == 0)
    return SetError(err, ora::kInvalidIdentifier,
                    Join({"\"", UpperText(After(msg, "no such function: ")), "\""}).c_str());
  if (msg.find("syntax error") != std::string::npos || msg.rfind("incomplete input", 0) == 0 ||
      msg.rfind("unrecognized token", 0) == 0)
    return SetError(err, ora::kInvalidSqlStatement, msg.c_str());
  if (msg.find("already exists") != std::string::npos)
    return SetError(err, ora::kNameAlreadyUsedExistingObject, msg.c_str());
  if (msg.find("values were supplied") != std::string::npos || msg.find("values for") != std::string::npos) {
    int columns = 0, values = 0;
    if (std::sscanf(msg.c_str(), "table %*s has %d columns but %d values were supplied", &columns, &values) == 2 ||
        std::sscanf(msg.c_str(), "%d values for %d columns", &values, &columns) == 2)
      return SetError(err, values > columns ? ora::kTooManyValues : 947);
    return SetError(err, ora::kNotEnoughValues);
  }
  if (msg.find("attempt to write a readonly database") != std::string::npos)
    return SetError(err, ora::kNotPerformInsertDeleteUpdateOperation);
  // Window functions where SQLite takes none.
  if (msg.rfind("misuse of window function", 0) == 0) return SetError(err, ora::kWindowFunctionsNotAllowedHere);
  // A statement deeper or longer than SQLite takes.
  if (msg == "parser stack overflow" || msg.rfind("Expression tree is too large", 0) == 0 ||
      msg.rfind("too many terms in compound SELECT", 0) == 0)
    return SetError(err, ora::kMaximumNumberRecursiveSqlLevelsExceeded,
                    std::to_string(sql::kMaxExpressionDepth).c_str());
  return SetError(err, ora::kInternalError, msg.c_str());
}

}  // namespace engine

using namespace engine;

namespace {

// Begins a session: checks user and password against the users table.
sword BeginSession(Server* srv, Session* ses, OCIError* err) {
  if (!srv->conn) return SetError(err, ora::kNotConnected);
  if (ses->user.empty() || ses->password.empty()) return SetError(err, ses->user.empty() ? ora::kInvalidLogon : 1005);
  if (!CheckUser(srv->conn->db, ses->user, ses->password)) {
    platform::Wipe(ses->password.data(), ses->password.size());
    ses->password.clear();
    return SetError(err, ora::kInvalidLogon);
  }
  platform::Wipe(ses->password.data(), ses->password.size());
  ses->password.clear();
  ses->active = true;
  ses->server = srv;
  return OCI_SUCCESS;
}

// Ends whatever the session left open: uncommitted work is rolled back.
void EndSession(Session* ses) {
  Server* srv = As<Server>(ses->server, OCI_HTYPE_SERVER);
  if (srv && srv->conn && !sqlite3_get_autocommit(srv->conn->db)) ExecSql(srv->conn->db, "ROLLBACK");
  if (srv && srv->conn) {
    srv->conn->readOnlyTransaction = false;
    ExecSql(srv->conn->db, "PRAGMA query_only=0");
  }
  ses->active = false;
  ses->server = nullptr;
}

sword Attach(Server* srv, OCIError* err, const std::string& name) {
  if (srv->conn) return SetError(err, ora::kAlreadyConnectedServer);
  std::string detail;
  std::unique_ptr<Connection> conn;
  const bool threaded = srv->env && (srv->env->mode & OCI_THREADED);
  const sb4 ora = OpenConnection(name, threaded, &conn, &detail);
  if (ora != 0) return SetError(err, ora, detail.empty() ? nullptr : detail.c_str());
  srv->conn = std::move(conn);
  return OCI_SUCCESS;
}

SvcCtx* LiveSvc(const void* h) { return As<SvcCtx>(h, OCI_HTYPE_SVCCTX); }

}  // namespace

extern "C" {

sword OCIServerAttach(OCIServer* srvhp, OCIError* errhp, const OraText* dblink, sb4 dblink_len, ub4 mode) {
  Server* srv = As<Server>(srvhp, OCI_HTYPE_SERVER);
  if (!EnterCall(srv, errhp)) return OCI_INVALID_HANDLE;
  std::string name;
  if (dblink && dblink_len > 0) name.assign(reinterpret_cast<const char*>(dblink), static_cast<size_t>(dblink_len));
  return Attach(srv, errhp, name);
}

sword OCIServerDetach(OCIServer* srvhp, OCIError* errhp, ub4 mode) {
  Server* srv = As<Server>(srvhp, OCI_HTYPE_SERVER);
  if (!EnterCall(srv, errhp)) return OCI_INVALID_HANDLE;
  if (!srv->conn) return SetError(errhp, ora::kNotConnected);
  // Sessions on this server end; their open work is rolled back.
  ForEachHandle(OCI_HTYPE_SESSION, [srv](Handle* h) {
    Session* ses = static_cast<Session*>(h);
    if (ses->server == srv) EndSession(ses);
  });
  Connection* c = srv->conn.get();
  ForEachHandle(OCI_HTYPE_STMT, [c](Handle* h) {
    Stmt* s = static_cast<Stmt*>(h);
    if (s->conn == c) s->Finalize();
  });
  srv->conn.reset();
  return OCI_SUCCESS;
}

sword OCISessionBegin(OCISvcCtx* svchp, OCIError* errhp, OCISession* usrhp, ub4 credt, ub4 mode) {
  SvcCtx* svc = LiveSvc(svchp);
  Session* ses = LiveSession(usrhp);
  if (!EnterCall(svc && ses, errhp)) return OCI_INVALID_HANDLE;
  Server* srv = LiveServer(svc->server);
  if (!srv || !srv->conn) return SetError(errhp, ora::kNotConnected);
  if (credt != OCI_CRED_RDBMS) return SetError(errhp, ora::kInvalidLogon, "only database credentials are supported");
  if (ses->active) return SetError(errhp, ora::kInternalError, "session already begun");
  const sword status = BeginSession(srv, ses, errhp);
  if (status == OCI_SUCCESS) svc->session = ses;
  return status;
}

sword OCISessionEnd(OCISvcCtx* svchp, OCIError* errhp, OCISession* usrhp, ub4 mode) {
  SvcCtx* svc = LiveSvc(svchp);
  if (!EnterCall(svc, errhp)) return OCI_INVALID_HANDLE;
  Session* ses = usrhp ? LiveSession(usrhp) : LiveSession(svc->session);
  if (!ses) return OCI_INVALID_HANDLE;
  if (!ses->active) return SetError(errhp, ora::kNotLoggedOn);
  EndSession(ses);
  return OCI_SUCCESS;
}

sword OCILogon(OCIEnv* envhp, OCIError* errhp, OCISvcCtx** svchp, const OraText* username, ub4 uname_len,
               const OraText* password, ub4 passwd_len, const OraText* dbname, ub4 dbname_len) {
  Env* env = As<Env>(envhp, OCI_HTYPE_ENV);
  if (!EnterCall(env && svchp, errhp)) return OCI_INVALID_HANDLE;
  auto* svc = NewHandle<SvcCtx>(OCI_HTYPE_SVCCTX, env, env);
  auto* srv = NewHandle<Server>(OCI_HTYPE_SERVER, env, svc);
  auto* ses = NewHandle<Session>(OCI_HTYPE_SESSION, env, svc);
  if (!svc || !srv || !ses) {
    FreeHandle(svc);
    return SetError(errhp, ora::kOutOfUserMemory);
  }
  svc->fromLogon = true;
  svc->server = srv;
  ses->user = UpperName(reinterpret_cast<const char*>(username), username ? uname_len : 0);
  if (password) ses->password.assign(reinterpret_cast<const char*>(password), passwd_len);
  std::string name;
  if (dbname && dbname_len > 0) name.assign(reinterpret_cast<const char*>(dbname), dbname_len);
  sword status = Attach(srv, errhp, name);
  if (status == OCI_SUCCESS) status = BeginSession(srv, ses, errhp);
  if (status != OCI_SUCCESS) {
    FreeHandle(svc);
    return status;
  }
  svc->session = ses;
  *svchp = reinterpret_cast<OCISvcCtx*>(svc);
  return OCI_SUCCESS;
}

sword OCILogoff(OCISvcCtx* svchp, OCIError* errhp) {
  SvcCtx* svc = LiveSvc(svchp);
  if (!EnterCall(svc, errhp)) return OCI_INVALID_HANDLE;
  // A session of OCISessionGet or a pool (OCILogon2) is released: a pooled
  // one goes back to its pool.
  if (svc->fromSessionGet) return OCISessionRelease(svchp, errhp, nullptr, 0, OCI_DEFAULT);
  if (Session* ses = LiveSession(svc->session)) {
    if (ses->active) EndSession(ses);
  }
  if (svc->fromLogon) {
    FreeHandle(svc);  // with the server and session made by the log-on
  } else {
    if (Server* srv = LiveServer(svc->server)) OCIServerDetach(reinterpret_cast<OCIServer*>(srv), errhp, OCI_DEFAULT);
    svc->session = nullptr;
  }
  return OCI_SUCCESS;
}

sword OCIPasswordChange(OCISvcCtx* svchp, OCIError* errhp, const OraText* user_name, ub4 usernm_len,
                        const OraText* opasswd, ub4 opasswd_len, const OraText* npasswd, ub4 npasswd_len, ub4 mode) {
  SvcCtx* svc = LiveSvc(svchp);
  if (!EnterCall(svc, errhp)) return OCI_INVALID_HANDLE;
  Server* srv = LiveServer(svc->server);
  if (!srv || !srv->conn) return SetError(errhp, ora::kNotConnected);
  const std::string user = UpperName(reinterpret_cast<const char*>(user_name), user_name ? usernm_len : 0);
  std::string oldPw(opasswd ? reinterpret_cast<const char*>(opasswd) : "", opasswd ? opasswd_len : 0);
  std::string newPw(npasswd ? reinterpret_cast<const char*>(npasswd) : "", npasswd ? npasswd_len : 0);
  sword status = OCI_SUCCESS;
  if (newPw.empty())
    status = SetError(errhp, ora::kInvalidPassword);
  else if (!CheckUser(srv->conn->db, user, oldPw))
    status = SetError(errhp, ora::kInvalidLogon);
  else if (StoreUser(srv->conn->db, user, newPw) != SQLITE_OK)
    status = SqliteError(errhp, srv->conn->db, SQLITE_ERROR);
  if (status == OCI_SUCCESS && (mode & kModeAuth)) {
    // Change and log on in one call: the session handle comes from the service context.
    Session* ses = LiveSession(svc->session);
    if (!ses)
      status = SetError(errhp, ora::kNotLoggedOn);
    else if (!ses->active) {
      ses->user = user;
      ses->password = newPw;
      status = BeginSession(srv, ses, errhp);
    }
  }
  platform::Wipe(oldPw.data(), oldPw.size());
  platform::Wipe(newPw.data(), newPw.size());
  return status;
}

sword OCIServerVersion(void* hndlp, OCIError* errhp, OraText* bufp, ub4 bufsz, ub1 hndltype) {
  Handle* h = FindHandle(hndlp);
  if (!h || h->type != hndltype || (hndltype != OCI_HTYPE_SVCCTX && hndltype != OCI_HTYPE_SERVER))
    return OCI_INVALID_HANDLE;
  if (!ClearErrors(errhp)) return OCI_INVALID_HANDLE;
  Server* srv = hndltype == OCI_HTYPE_SERVER ? static_cast<Server*>(h) : LiveServer(static_cast<SvcCtx*>(h)->server);
  if (!srv || !srv->conn) return SetError(errhp, ora::kNotConnected);
  if (!bufp || bufsz == 0) return SetError(errhp, ora::kInternalError, "no buffer for the version text");
  std::snprintf(reinterpret_cast<char*>(bufp), bufsz, "TovaOCI embedded engine 1.0 on SQLite %s", sqlite3_libversion());
  return OCI_SUCCESS;
}

sword OCIBreak(void* hndlp, OCIError* errhp) {
  Handle* h = FindHandle(hndlp);
  if (!EnterCall(h && (h->type == OCI_HTYPE_SVCCTX || h->type == OCI_HTYPE_SERVER), errhp)) return OCI_INVALID_HANDLE;
  Server* srv = h->type == OCI_HTYPE_SERVER ? static_cast<Server*>(h) : LiveServer(static_cast<SvcCtx*>(h)->server);
  // Interrupts a call running on another thread; nothing runs otherwise.
  if (srv && srv->conn) sqlite3_interrupt(srv->conn->db);
  return OCI_SUCCESS;
}

sword OCIReset(void* hndlp, OCIError* errhp) {
  Handle* h = FindHandle(hndlp);
  if (!EnterCall(h && (h->type == OCI_HTYPE_SVCCTX || h->type == OCI_HTYPE_SERVER), errhp)) return OCI_INVALID_HANDLE;
  return OCI_SUCCESS;
}

// --- transactions ---------------------------------------------------------------

sword OCITransStart(OCISvcCtx* svchp, OCIError* errhp, uword timeout, ub4 flags) {
  SvcCtx* svc = LiveSvc(svchp);
  if (!EnterCall(svc, errhp)) return OCI_INVALID_HANDLE;
  Connection* c = SessionConnection(svc, errhp);
  if (!c) return OCI_ERROR;
  if (!sqlite3_get_autocommit(c->db)) {
    // A transaction is open: it goes on, but it cannot become read-only.
    return (flags & OCI_TRANS_READONLY) && !c->readOnlyTransaction
               ? SetError(errhp, ora::kSetTransactionFirstStatementTransaction)
               : OCI_SUCCESS;
  }
  if (flags & OCI_TRANS_READONLY) {
    const int rc = ExecSql(c->db, "BEGIN");
    if (rc != SQLITE_OK) return SqliteError(errhp, c->db, rc);
    ExecSql(c->db, "PRAGMA query_only=1");
    c->readOnlyTransaction = true;
  }
  return OCI_SUCCESS;
}

namespace {
sword EndTransaction(OCISvcCtx* svchp, OCIError* errhp, const char* sql) {
  SvcCtx* svc = LiveSvc(svchp);
  if (!EnterCall(svc, errhp)) return OCI_INVALID_HANDLE;
  Connection* c = SessionConnection(svc, errhp);
  if (!c) return OCI_ERROR;
  if (c->readOnlyTransaction) {
    ExecSql(c->db, "PRAGMA query_only=0");
    c->readOnlyTransaction = false;
  }
  if (sqlite3_get_autocommit(c->db)) return OCI_SUCCESS;  // nothing to end
  const int rc = ExecSql(c->db, sql);
  if (rc != SQLITE_OK) return SqliteError(errhp, c->db, rc);
  return OCI_SUCCESS;
}
}  // namespace

sword OCITransCommit(OCISvcCtx* svchp, OCIError* errhp, ub4 flags) { return EndTransaction(svchp, errhp, "COMMIT"); }

sword OCITransRollback(OCISvcCtx* svchp, OCIError* errhp, ub4 flags) {
  return EndTransaction(svchp, errhp, "ROLLBACK");
}

sword OCITransPrepare(OCISvcCtx* svchp, OCIError* errhp, ub4 flags) {
  SvcCtx* svc = LiveSvc(svchp);
  if (!EnterCall(svc, errhp)) return OCI_INVALID_HANDLE;
  Connection* c = SessionConnection(svc, errhp);
  if (!c) return OCI_ERROR;
  // A local transaction commits in one phase; one without changes is read-only.
  if (sqlite3_get_autocommit(c->db) || c->readOnlyTransaction) {
    SetError(errhp, ora::kTransactionBranchPrepareReturnsReadOnly);
    return OCI_SUCCESS_WITH_INFO;
  }
  return OCI_SUCCESS;
}

sword OCITransForget(OCISvcCtx* svchp, OCIError* errhp, ub4 flags) {
  SvcCtx* svc = LiveSvc(svchp);
  if (!EnterCall(svc, errhp)) return OCI_INVALID_HANDLE;
  if (!SessionConnection(svc, errhp)) return OCI_ERROR;
  // There is no heuristically completed global transaction to forget.
  return SetError(errhp, ora::kCannotForgetUnknownTransaction);
}

sword OCITransDetach(OCISvcCtx* svchp, OCIError* errhp, ub4 flags) {
  SvcCtx* svc = LiveSvc(svchp);
  if (!EnterCall(svc, errhp)) return OCI_INVALID_HANDLE;
  if (!SessionConnection(svc, errhp)) return OCI_ERROR;
  // Only global transactions detach; a local one stays with its session.
  return SetError(errhp, ora::kNotAttachedRequestedTransaction);
}

}  // extern "C"
