// A resolved statement written as SQLite SQL whose results are Oracle's:
// operators and conversions become calls of the engine's ora_* functions,
// values go into columns in their storage forms (docs/engine-values.md).
#pragma once

#include "sql/alter.h"
#include "sql/ast.h"
#include "sql/resolver.h"

#include <string>
#include <vector>

namespace engine::sql {

// What the engine does with a statement that SQLite does not run.
enum class LocalAction { None, SetDateFormat, SetTimestampFormat, Nothing, Commit, Rollback, RollbackTo, AlterTable };

// One more statement of a change that takes several (MERGE, INSERT ALL):
// run after the first for each row of binds, with the same binds.
struct Step {
  std::string sql;
  bool counted = true;  // its changed rows count in the statement's row count
};

struct Emitted {
  std::string sql;                 // the SQLite statement ("" for a local action)
  std::vector<std::string> after;  // statements run once it has succeeded
  bool counted = true;             // the rows sql changes count in the row count
  std::vector<Step> also;          // the further statements of the change
  bool query = false;              // it returns rows to fetch
  int hidden = 0;                  // trailing columns the caller does not see (a LOB's row id)
  std::string lobTable;            // the table of that row id
  // The same query with each LOB column of that table written as whether it
  // holds a value ("blob"/"text", NULL), so that SQLite reads none of it;
  // lazyColumns names the table column of each such select-list column
  // ("" for the others). Empty: no such column.
  std::string lazySql;
  std::vector<std::string> lazyColumns;
  std::string table;                          // the table a change names (for its constraint errors)
  std::vector<std::string> returningColumns;  // RETURNING: the column of each expression, "" for others
  LocalAction local = LocalAction::None;
  TableEdit edit;  // ALTER TABLE
  std::string localValue;
};

// Writes stmt (resolved, with res) as SQLite SQL; false with *error for
// what SQLite cannot be made to do.
bool Emit(Statement& stmt, const Resolution& res, const SessionInfo& session, Emitted* out, SqlError* error);

// The SQLite literal of a text: 'it''s'.
std::string SqlString(const std::string& text);
// A quoted SQLite identifier: "Name".
std::string SqlName(const std::string& name);

}  // namespace engine::sql
