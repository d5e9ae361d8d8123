// Internal records of the SQL side of the engine: connections, sessions,
// statements, binds, defines, parameter descriptors and LOB locators.
#pragma once

#include "engine.h"
#include "sql/alter.h"

#include <sqlite3.h>

#include <cstdint>
#include <memory>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

namespace sql {
struct Type;
}

// Concatenation of text pieces into one string.
inline std::string Join(std::initializer_list<std::string_view> parts) {
  size_t n = 0;
  for (std::string_view p : parts) n += p.size();
  std::string out;
  out.reserve(n);
  for (std::string_view p : parts) out.append(p.data(), p.size());
  return out;
}

// Statement types (OCI_ATTR_STMT_TYPE).
enum : ub2 {
  kStmtUnknown = 0,
  kStmtSelect = 1,
  kStmtUpdate = 2,
  kStmtDelete = 3,
  kStmtInsert = 4,
  kStmtCreate = 5,
  kStmtDrop = 6,
  kStmtAlter = 7,
  kStmtBegin = 8,
  kStmtDeclare = 9,
  kStmtCall = 10,
  kStmtMerge = 16,
};

constexpr ub4 kAttrCurrentPosition = 164;
constexpr ub4 kAttrRowsFetched = 197;
constexpr ub4 kModeAuth = 0x08;         // OCIPasswordChange: log on with the new password
constexpr ub4 kServerNotConnected = 0;  // OCI_ATTR_SERVER_STATUS
constexpr ub4 kServerNormal = 1;
constexpr ub2 kSqltVnu = 6;  // NUMBER after a length byte (an OCINumber)
constexpr ub2 kSqltUin = 68;
constexpr ub2 kSqltRdd = 104;  // pointer to a rowid descriptor
constexpr ub2 kSqltBFloat = 100;
constexpr ub2 kSqltBDouble = 101;
// The external codes of BINARY_FLOAT and BINARY_DOUBLE that binds and
// defines name; they move the same bytes as the internal codes above.
constexpr ub2 kSqltBFloatExternal = 21;
constexpr ub2 kSqltBDoubleExternal = 22;
// A bind's or define's type code as the engine handles it.
constexpr ub2 InternalSqlt(ub2 dty) {
  return dty == kSqltBFloatExternal ? kSqltBFloat : dty == kSqltBDoubleExternal ? kSqltBDouble : dty;
}
constexpr ub2 kSqltTimestamp = 187;
constexpr ub2 kCharsetId = 873;  // AL32UTF8: SQLite keeps text as UTF-8
constexpr ub4 kLobChunkSize = 8132;

// One open SQLite database.
struct Connection {
  sqlite3* db = nullptr;
  std::string name;
  std::uint64_t serial = 0;
  bool readOnlyTransaction = false;
  // The row a change touched last (SQLite's update hook), for the rowid
  // attribute of a DML statement.
  bool changed = false;
  sqlite3_int64 changedRowid = 0;
  bool catalogReady = false;        // the SQL front end's catalog and functions are in place
  std::uint64_t schemaChanges = 0;  // DDL run on it: statements compiled before are compiled again
  std::string file;                 // the database file's full path ("" in memory)
  ~Connection();
};

struct Server : Handle {
  std::unique_ptr<Connection> conn;
  bool nonBlocking = false;
  ~Server() override;
};

struct Session : Handle {
  std::string user;
  std::string password;                                          // held only until the session begins
  std::string nlsDateFormat = "DD-MON-RR";                       // dates to and from text (NLS_DATE_FORMAT)
  std::string nlsTimestampFormat = "DD-MON-RR HH.MI.SSXFF6 AM";  // NLS_TIMESTAMP_FORMAT, for TIMESTAMP(6)
  bool active = false;
  Server* server = nullptr;
  ~Session() override;
};

struct Stmt;

// A statement kept by OCIStmtPrepare2's cache, by its text and its key.
struct CachedStmt {
  Stmt* stmt = nullptr;
  std::string text;
  std::string key;
  bool inUse = false;
};

struct SvcCtx : Handle {
  Server* server = nullptr;
  Session* session = nullptr;
  Handle* trans = nullptr;
  bool fromLogon = false;  // server and session were made by OCILogon
  // OCISessionGet and the pools (engine/env2.cpp).
  Handle* pool = nullptr;  // the session or connection pool it came from
  bool fromSessionGet = false;
  bool pooledIdle = false;
  std::string tag;
  // OCIStmtPrepare2's statement cache (engine/stmt2.cpp).
  ub4 stmtCacheSize = 0;
  std::vector<CachedStmt> stmtCache;
};

// Description of one column (select list or table).
struct ColumnInfo {
  std::string name;
  ub2 dataType = 1;
  ub2 dataSize = 0;
  ub1 precision = 0;
  sb1 scale = 0;
  ub1 nullable = 1;
  std::string typeName;
  bool typeFromValue = false;  // no declared type: learned from the first row
};

struct Bind;
struct Define;

// One placeholder occurrence of a prepared statement.
struct Placeholder {
  std::string name;  // upper case, without the colon
  bool duplicate = false;
  int returning = -1;    // RETURNING ... INTO: the returned column it receives
  Bind* bind = nullptr;  // bound value for this occurrence
};

struct Stmt : Handle {
  std::string text;  // as prepared
  std::string sql;   // what SQLite compiles
  ub2 stmtType = kStmtUnknown;
  bool prepared = false;
  std::vector<Placeholder> placeholders;

  sqlite3_stmt* st = nullptr;
  Connection* conn = nullptr;      // valid while st is set
  int hidden = 0;                  // trailing result columns the caller does not see (row id)
  std::string lobTable;            // table the row id belongs to
  std::vector<std::string> after;  // statements run once the statement has succeeded (catalog records)
  // Further statements of a change (MERGE, INSERT ALL) for each row of
  // binds, with its binds; counted: their changed rows count.
  struct AlsoStep {
    std::string sql;
    bool counted;
  };
  std::vector<AlsoStep> also;
  bool counted = true;  // the rows sql changes count in the row count
  sql::TableEdit edit;  // ALTER TABLE, run by the engine
  // The text's syntax error, found at prepare and reported at execute.
  int parseError = 0;
  size_t parseErrorOffset = 0;
  std::string parseDetail;
  std::vector<ub4> compiledTypes;    // the bind types (and piecewise modes) the compiled form was made for
  std::uint64_t compiledSchema = 0;  // the connection's schemaChanges it was made at
  int local = 0;                     // a statement the engine runs itself (sql::LocalAction)
  std::string localValue;
  std::string changedTable;          // the table a change names, for its constraint errors
  std::string user;                  // the session's user, who owns the constraints
  std::vector<ColumnInfo> returned;  // RETURNING: the type of each returned expression
  bool returnsInto = false;          // RETURNING ... INTO output binds
  std::string returningTable;
  std::vector<std::string> returningColumns;

  // A one-table select whose LOB columns can stay in their rows: lazySql
  // names for each such column whether it holds a value, not the value.
  // It is what SQLite runs (lazy) when every such column has a locator
  // define; lazyColumns gives the table column of each select-list column
  // ("" for others), lazyIndexes its position in the table.
  std::string lazySql;
  std::vector<std::string> lazyColumns;
  std::vector<int> lazyIndexes;
  bool lazy = false;

  std::vector<ColumnInfo> columns;
  std::vector<Define*> defines;  // by position - 1
  std::vector<Bind*> binds;

  bool executed = false;
  bool hasRow = false;  // a stepped row waits to be fetched
  bool done = false;
  ub4 rowCount = 0;
  ub4 rowsFetched = 0;
  ub4 prefetchRows = 1;
  ub4 prefetchMemory = 0;
  std::vector<std::string> bindNames;    // names handed out by OCIStmtGetBindInfo
  std::string dateFormat = "DD-MON-RR";  // the session's formats, taken at execute
  std::string timestampFormat = "DD-MON-RR HH.MI.SSXFF6 AM";
  // The row id of the row fetched last (a SELECT ... FOR UPDATE or of
  // LOBs), or of the row a DML statement changed last.
  bool hasFetchedRowid = false;
  sqlite3_int64 fetchedRowid = 0;
  // OCIStmtPrepare2 and OCIStmtFetch2 (engine/stmt2.cpp).
  SvcCtx* preparedBy = nullptr;  // the service context of OCIStmtPrepare2
  bool scrollable = false;       // executed with OCI_STMT_SCROLLABLE_READONLY
  ub4 position = 0;              // row number of the last row fetched
  ub4 highest = 0;               // highest row number seen
  ub4 total = 0;                 // rows of the result, once known (plus one)

  void Finalize();
  ~Stmt() override;
};

// What a bind or a define tells the engine about its values: where they
// are, how they travel, and where indicators, lengths and return codes go.
struct ValueArea {
  Stmt* stmt = nullptr;
  ub4 position = 0;
  void* valuep = nullptr;
  sb4 valueSize = 0;
  ub2 dty = 0;
  void* indp = nullptr;
  ub2* lengths = nullptr;  // actual lengths (alenp of a bind, rlenp of a define)
  ub2* rcodep = nullptr;
  ub4 mode = 0;
};

// How the arrays of a bind or define lie in memory beyond the packed form:
// strides set by OCIBindArrayOfStruct and OCIDefineArrayOfStruct (0: packed),
// and the ub4 lengths of the 64-bit calls (OCIBindByName2, OCIDefineByPos2),
// used instead of `lengths`.
struct ArrayLayout {
  ub4 valueSkip = 0;
  ub4 indSkip = 0;
  ub4 lengthSkip = 0;
  ub4 rcodeSkip = 0;
  ub4* lengths4 = nullptr;
};

// Element i of an array whose elements lie `skip` bytes apart (0: packed
// elements of T), or null for no array.
template <class T>
T* ElementAt(void* base, ub4 skip, size_t i) {
  return base ? reinterpret_cast<T*>(static_cast<unsigned char*>(base) + (skip ? skip : sizeof(T)) * i) : nullptr;
}

// Handle comes first: handles are reached through their Handle header.
struct Bind : Handle, ValueArea {
  ArrayLayout layout;
  std::string key;  // name (upper case) or position text
  void* inContext = nullptr;
  OCICallbackInBind inCallback = nullptr;
  void* outContext = nullptr;
  OCICallbackOutBind outCallback = nullptr;
  ~Bind() override;
};

struct Define : Handle, ValueArea {
  ArrayLayout layout;
  void* context = nullptr;
  OCICallbackDefine callback = nullptr;
  ~Define() override;
};

struct Param : Handle {
  ub1 ptype = 0;  // OCI_PTYPE_*
  ColumnInfo column;
  ub2 position = 0;
  std::string objectName;
  std::string schemaName;
  std::vector<ColumnInfo> columns;  // table, view or column list
  Param* list = nullptr;            // the column list of a table or view
  ~Param() override;
};

struct Describe : Handle {
  Param* top = nullptr;
};

enum class LobKind { Blob, Clob, File };

struct Lob : Handle {
  LobKind kind = LobKind::Blob;
  bool initialized = false;
  bool temporary = false;
  bool buffering = false;
  std::string data;  // the value (BLOB, CLOB)
  // A LOB selected from a table row whose value is still only in the row
  // (data empty): reads go to the row through rowConn; any other call, and
  // any change of the row by anyone first, copies the value into data.
  // rowConn null: the row could no longer be read (ORA-22922).
  bool inRow = false;
  Connection* rowConn = nullptr;
  int originIndex = -1;  // the column's position in the table
  // Where a selected LOB lives, so writes go back to its row.
  bool hasOrigin = false;
  std::uint64_t originSerial = 0;
  std::string originTable;
  std::string originColumn;
  sqlite3_int64 originRowid = 0;
  // BFILE
  std::string dirAlias;
  std::string fileName;
  bool fileOpen = false;
  const void* openedBy = nullptr;  // server through which the file was opened
  // Polling read and piecewise write in progress.
  ub4 pollOffset = 0;         // next byte to hand over + 1; 0: no read in progress
  std::uint64_t pollEnd = 0;  // byte position where the read ends
  bool writing = false;
  std::uint64_t writeOffset = 0;  // where the pieces go (1-based, bytes or characters)
  std::uint64_t writeAmount = 0;  // bytes announced with the first piece, 0 when unknown
  std::string pending;            // the pieces so far, written with the last one
  bool open = false;              // OCILobOpen
  ub1 openMode = 0;
  ~Lob() override;
};

// A rowid descriptor (OCI_DTYPE_ROWID): the SQLite row id of a row.
struct Rowid : Handle {
  sqlite3_int64 rowid = 0;
  bool valid = false;
};

// --- SQL text ----------------------------------------------------------------

// Statement type (OCI_ATTR_STMT_TYPE) of a statement text; the text need
// not parse.
ub2 StatementTypeOf(const std::string& text);

// --- connections ---------------------------------------------------------------

std::uint64_t NextSerial();

// Opens the database `name` for a server handle; an ORA code on failure.
// threaded: the environment was made with OCI_THREADED.
sb4 OpenConnection(const std::string& name, bool threaded, std::unique_ptr<Connection>* out, std::string* detail);

// The connection of a service context with a begun session, or null after
// recording ORA-01012 (not logged on) in err.
Connection* SessionConnection(SvcCtx* svc, OCIError* err);

// Starts a transaction when none is open (a change is about to be made).
sword BeginIfNeeded(Connection* c, OCIError* err);

// Upgrades a database file of an earlier engine (dates as text or Julian
// day numbers) to the storage forms of docs/engine-values.md, once; 0, or an
// ORA code and its detail when the file cannot be upgraded.
sb4 UpgradeStorageForms(sqlite3* db, std::string* detail);
// Dates as earlier engines kept them: text "YYYY-MM-DD[ HH:MM[:SS]]" (0, its
// ORA code, or -1 for text of another shape) and Julian day numbers.
sb4 LegacyTextDate(std::string_view text, OCIDate& out);
sb4 LegacyJulianDate(double jd, OCIDate& out);

// Records the SQLite error of db (rc) as the matching Oracle error.
sword SqliteError(OCIError* err, sqlite3* db, int rc);
// The same for an error whose message SQLite has since forgotten.
sword SqliteErrorText(OCIError* err, int rc, const std::string& msg);

// --- describe --------------------------------------------------------------------

// Column description from a declared type ("VARCHAR2(20)", "NUMBER(10,2)").
void ColumnFromDeclType(const char* decl, ColumnInfo* c);
// Column description of an expression of Oracle type t.
void ColumnFromType(const sql::Type& t, ColumnInfo* c);

// Fetches up to n rows into the defines from where the cursor stands
// (statement.cpp).
sword FetchRows(Stmt* s, OCIError* err, ub4 n);

// --- LOBs --------------------------------------------------------------------

Lob* LiveLob(const void* locator);

// A LOB of a table row that stays in its row until read (Lob::inRow).
void KeepInRow(Lob* l, Connection* c, const std::string& table, const std::string& column, int index,
               sqlite3_int64 rowid);
// The LOB no longer stands for a row's value (it gets a value of its own).
void LeaveRow(Lob* l);
// Copies the value of a LOB kept in its row into the locator; 0 or an ORA code.
sb4 LoadFromRow(Lob* l);
// Every LOB kept in a row read through c (wholeFile: through any connection
// to c's database file) takes its value now: c closes, or DDL is about to run.
void LoadAllFromRows(const Connection* c, bool wholeFile);
// SQLite's pre-update hook of a connection (context: the Connection): a row
// about to change or go gives its old value to the LOBs kept in it.
void RowChanging(void* ctx, sqlite3* db, int op, const char* zDb, const char* table, sqlite3_int64 rowid,
                 sqlite3_int64 newRowid);

// --- the further exports (env2.cpp, stmt2.cpp) --------------------------------

// Handles of the kinds the further exports add (pools), or null.
Handle* MakeExtraHandle(ub4 type);
// Attributes of those kinds and the further attributes of the others:
// kNotExtra when the attribute is none of them.
constexpr sword kNotExtra = -32768;
sword ExtraAttrGet(Handle* h, void* attributep, ub4* sizep, ub4 attrtype, OCIError* errhp);
sword ExtraAttrSet(Handle* h, void* attributep, ub4 size, ub4 attrtype, OCIError* errhp);

}  // namespace engine
