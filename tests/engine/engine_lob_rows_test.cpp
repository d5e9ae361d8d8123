// Locators fetched from table rows, whose values the engine reads from the
// row when asked: what they read once the row has changed or gone, NULL
// and empty LOBs, CLOB character amounts over multibyte text, and reads in
// pieces by polling and by callback.
#include "engine_fixture.h"
#include "oci/oci_extra.h"

#include <string>
#include <vector>

using namespace enginetest;

namespace {

struct LobsInRows : FileEngineTest {
  std::vector<OCIStmt*> stmts;

  void TearDown() override {
    for (OCIStmt* st : stmts) OCIHandleFree(st, OCI_HTYPE_STMT);
    FileEngineTest::TearDown();
  }

  OCILobLocator* NewLob() {
    void* d = nullptr;
    EXPECT_EQ(OCI_SUCCESS, OCIDescriptorAlloc(env, &d, OCI_DTYPE_LOB, 0, nullptr));
    return static_cast<OCILobLocator*>(d);
  }

  // Fetches the first column of the query's first row into a locator.
  OCILobLocator* Select(const std::string& sql, ub2 dty, sb2* ind = nullptr) {
    OCILobLocator* l = NewLob();
    OCIStmt* st = NewStmt();
    stmts.push_back(st);
    OCIDefine* d = nullptr;
    static sb2 unused;
    EXPECT_EQ(OCI_SUCCESS, Prepare(st, sql));
    EXPECT_EQ(OCI_SUCCESS,
              OCIDefineByPos(st, &d, err, 1, &l, -1, dty, ind ? ind : &unused, nullptr, nullptr, OCI_DEFAULT));
    EXPECT_EQ(OCI_SUCCESS, OCIStmtExecute(svc, st, err, 1, 0, nullptr, nullptr, OCI_DEFAULT)) << ErrorText();
    return l;
  }

  // The whole value, read in one call.
  std::string ReadAll(OCILobLocator* l) {
    std::string out(1 << 20, '\0');
    ub4 amount = 0;
    const sword status =
        OCILobRead(svc, err, l, &amount, 1, out.data(), static_cast<ub4>(out.size()), nullptr, nullptr, 0, 0);
    if (status != OCI_SUCCESS) return "<error " + std::to_string(ErrorCode()) + ">";
    out.resize(amount);
    return out;
  }

  sword Write(OCILobLocator* l, const std::string& data) {
    ub4 amount = static_cast<ub4>(data.size());
    return OCILobWrite(svc, err, l, &amount, 1, const_cast<char*>(data.data()), amount, OCI_ONE_PIECE, nullptr, nullptr,
                       0, SQLCS_IMPLICIT);
  }

  // Inserts (id, value) into table through a bind of the value as text or bytes.
  void Insert(const std::string& table, int id, const std::string& value, ub2 dty) {
    OCIStmt* st = NewStmt();
    stmts.push_back(st);
    OCIBind* b = nullptr;
    ASSERT_EQ(OCI_SUCCESS, Prepare(st, "INSERT INTO " + table + " VALUES (" + std::to_string(id) + ", :v)"));
    ASSERT_EQ(OCI_SUCCESS, OCIBindByPos(st, &b, err, 1, const_cast<char*>(value.data()), static_cast<sb4>(value.size()),
                                        dty, nullptr, nullptr, nullptr, 0, nullptr, OCI_DEFAULT));
    ASSERT_EQ(OCI_SUCCESS, OCIStmtExecute(svc, st, err, 1, 0, nullptr, nullptr, OCI_DEFAULT)) << ErrorText();
  }
};

// A selected locator reads the value as of its select: not the row's later
// values, whether changed by SQL, through another locator, by another
// session's committed change, or deleted (Oracle's read-consistent locators;
// an updated locator reads its own change).
TEST_F(LobsInRows, ReadTheValueAsOfTheirSelectWhateverTheRowBecomes) {
  ASSERT_EQ(OCI_SUCCESS, Exec("CREATE TABLE docs (id NUMBER PRIMARY KEY, body CLOB)"));
  ASSERT_EQ(OCI_SUCCESS, Exec("INSERT INTO docs VALUES (1, 'first value')"));
  ASSERT_EQ(OCI_SUCCESS, OCITransCommit(svc, err, OCI_DEFAULT));

  OCILobLocator* first = Select("SELECT body FROM docs WHERE id = 1", SQLT_CLOB);
  ASSERT_EQ(OCI_SUCCESS, Exec("UPDATE docs SET body = 'second' WHERE id = 1"));
  EXPECT_EQ("first value", ReadAll(first));
  ub4 len = 0;
  ASSERT_EQ(OCI_SUCCESS, OCILobGetLength(svc, err, first, &len));
  EXPECT_EQ(11u, len);

  OCILobLocator* second = Select("SELECT body FROM docs WHERE id = 1", SQLT_CLOB);
  OCILobLocator* writer = Select("SELECT body FROM docs WHERE id = 1 FOR UPDATE", SQLT_CLOB);
  ASSERT_EQ(OCI_SUCCESS, Write(writer, "THIRD!")) << ErrorText();
  EXPECT_EQ("THIRD!", ReadAll(writer));
  EXPECT_EQ("second", ReadAll(second));
  EXPECT_EQ("first value", ReadAll(first));
  EXPECT_EQ("THIRD!", Scalar("SELECT body FROM docs WHERE id = 1"));

  // A locator bound into a change gives the value it reads.
  OCILobLocator* third = Select("SELECT body FROM docs WHERE id = 1", SQLT_CLOB);
  OCIStmt* st = NewStmt();
  stmts.push_back(st);
  OCIBind* b = nullptr;
  ASSERT_EQ(OCI_SUCCESS, Prepare(st, "INSERT INTO docs VALUES (2, :b)"));
  ASSERT_EQ(OCI_SUCCESS,
            OCIBindByPos(st, &b, err, 1, &third, -1, SQLT_CLOB, nullptr, nullptr, nullptr, 0, nullptr, OCI_DEFAULT));
  ASSERT_EQ(OCI_SUCCESS, OCIStmtExecute(svc, st, err, 1, 0, nullptr, nullptr, OCI_DEFAULT)) << ErrorText();
  EXPECT_EQ("THIRD!", Scalar("SELECT body FROM docs WHERE id = 2"));

  // The row deleted: the old value stays readable through its locators.
  ASSERT_EQ(OCI_SUCCESS, Exec("DELETE FROM docs WHERE id = 1"));
  EXPECT_EQ("THIRD!", ReadAll(third));
  EXPECT_EQ("second", ReadAll(second));
  ASSERT_EQ(OCI_SUCCESS, OCILobGetLength(svc, err, third, &len));
  EXPECT_EQ(6u, len);
  // A copy of a locator reads what the locator reads.
  OCILobLocator* copy = nullptr;
  ASSERT_EQ(OCI_SUCCESS, OCILobAssign(env, err, second, &copy));
  EXPECT_EQ("second", ReadAll(copy));
  ASSERT_EQ(OCI_SUCCESS, OCITransCommit(svc, err, OCI_DEFAULT));

  // Another session's committed change.
  OCILobLocator* before = Select("SELECT body FROM docs WHERE id = 2", SQLT_CLOB);
  OCISvcCtx* other = nullptr;
  ASSERT_EQ(OCI_SUCCESS, Logon(&other, DatabaseName())) << ErrorText();
  ASSERT_EQ(OCI_SUCCESS, Exec("UPDATE docs SET body = 'from elsewhere' WHERE id = 2", other));
  ASSERT_EQ(OCI_SUCCESS, OCITransCommit(other, err, OCI_DEFAULT));
  EXPECT_EQ("THIRD!", ReadAll(before));
  ASSERT_EQ(OCI_SUCCESS, OCILogoff(other, err));
  OCIDescriptorFree(copy, OCI_DTYPE_LOB);
}

// The insert of a row rolled back: its LOB value never came to exist, and a
// locator selected from it reads none (ORA-22922).
TEST_F(LobsInRows, RowOfARolledBackInsertHasNoValue) {
  ASSERT_EQ(OCI_SUCCESS, Exec("CREATE TABLE docs (id NUMBER, body BLOB)"));
  ASSERT_EQ(OCI_SUCCESS, Exec("INSERT INTO docs VALUES (1, HEXTORAW('0102'))"));
  OCILobLocator* l = Select("SELECT body FROM docs WHERE id = 1", SQLT_BLOB);
  ASSERT_EQ(OCI_SUCCESS, OCITransRollback(svc, err, OCI_DEFAULT));
  ub4 len = 0;
  EXPECT_EQ(OCI_ERROR, OCILobGetLength(svc, err, l, &len));
  EXPECT_EQ("ORA-22922: nonexistent LOB value", ErrorText());
  EXPECT_EQ("<error 22922>", ReadAll(l));
}

// LOBs of a view, of an expression and of a join are read like a table's.
TEST_F(LobsInRows, LobsOfViewsExpressionsAndJoins) {
  ASSERT_EQ(OCI_SUCCESS, Exec("CREATE TABLE docs (id NUMBER, body CLOB)"));
  ASSERT_EQ(OCI_SUCCESS, Exec("INSERT INTO docs VALUES (1, 'in the table')"));
  ASSERT_EQ(OCI_SUCCESS, Exec("CREATE VIEW docs_view AS SELECT id, body FROM docs"));
  EXPECT_EQ("in the table", ReadAll(Select("SELECT body FROM docs_view WHERE id = 1", SQLT_CLOB)));
  EXPECT_EQ("in the table", ReadAll(Select("SELECT * FROM (SELECT body FROM docs)", SQLT_CLOB)));
  EXPECT_EQ("in the table!", ReadAll(Select("SELECT body || '!' FROM docs", SQLT_CLOB)));
  EXPECT_EQ("in the table",
            ReadAll(Select("SELECT a.body FROM docs a JOIN docs b ON a.id = b.id WHERE a.id = 1", SQLT_CLOB)));
  EXPECT_EQ("in the table", ReadAll(Select("SELECT d.body FROM docs d WHERE d.id = 1", SQLT_CLOB)));
}

// A NULL LOB column gives the NULL indicator; an empty LOB is a LOB of length 0.
TEST_F(LobsInRows, NullAndEmptyLobs) {
  ASSERT_EQ(OCI_SUCCESS, Exec("CREATE TABLE both_kinds (id NUMBER, c CLOB, b BLOB)"));
  ASSERT_EQ(OCI_SUCCESS, Exec("INSERT INTO both_kinds VALUES (1, NULL, NULL)"));
  ASSERT_EQ(OCI_SUCCESS, Exec("INSERT INTO both_kinds VALUES (2, EMPTY_CLOB(), EMPTY_BLOB())"));
  for (const auto& [column, dty] : {std::pair<std::string, ub2>{"c", SQLT_CLOB}, {"b", SQLT_BLOB}}) {
    sb2 ind = 7;
    Select("SELECT " + column + " FROM both_kinds WHERE id = 1", dty, &ind);
    EXPECT_EQ(-1, ind) << column;
    ind = 7;
    OCILobLocator* empty = Select("SELECT " + column + " FROM both_kinds WHERE id = 2", dty, &ind);
    EXPECT_EQ(0, ind) << column;
    ub4 len = 99;
    ASSERT_EQ(OCI_SUCCESS, OCILobGetLength(svc, err, empty, &len)) << column;
    EXPECT_EQ(0u, len) << column;
    oraub8 len2 = 99;
    ASSERT_EQ(OCI_SUCCESS, OCILobGetLength2(svc, err, empty, &len2)) << column;
    EXPECT_EQ(0u, len2) << column;
  }
}

sb4 Collect(void* ctx, const void* buf, ub4 len, ub1 piece) {
  auto* pieces = static_cast<std::vector<std::pair<ub1, std::string>>*>(ctx);
  pieces->emplace_back(piece, std::string(static_cast<const char*>(buf), len));
  return OCI_CONTINUE;
}

// CLOB offsets and amounts count characters of 1 to 4 bytes; what lands in
// the buffer is whole characters, counted in bytes (a varying-width client
// character set).
TEST_F(LobsInRows, ClobCharacterAmountsOverMultibyteText) {
  ASSERT_EQ(OCI_SUCCESS, Exec("CREATE TABLE notes (id NUMBER, body CLOB)"));
  const std::string unit = "a\xC3\xA9\xE2\x82\xAC\xF0\x9D\x84\x9E";  // a é € 𝄞: 4 characters, 10 bytes
  std::string text;
  for (int i = 0; i < 30000; ++i) text += unit;  // past several 64 KB windows
  Insert("notes", 1, text, SQLT_LNG);
  OCILobLocator* l = Select("SELECT body FROM notes WHERE id = 1", SQLT_CLOB);

  ub4 len = 0;
  ASSERT_EQ(OCI_SUCCESS, OCILobGetLength(svc, err, l, &len));
  EXPECT_EQ(120000u, len);

  // From the 4th character, 5 characters: 𝄞 a é € 𝄞 (14 bytes).
  char buf[64];
  ub4 amount = 5;
  ASSERT_EQ(OCI_SUCCESS, OCILobRead(svc, err, l, &amount, 4, buf, sizeof buf, nullptr, nullptr, 0, 0));
  EXPECT_EQ(14u, amount);
  EXPECT_EQ(text.substr(6, 14), std::string(buf, amount));
  // The 64-bit call reports both amounts.
  oraub8 bytes = 0, chars = 3;
  ASSERT_EQ(OCI_SUCCESS,
            OCILobRead2(svc, err, l, &bytes, &chars, 119998, buf, sizeof buf, OCI_ONE_PIECE, nullptr, nullptr, 0, 0));
  EXPECT_EQ(3u, chars);  // the last three: é € 𝄞
  EXPECT_EQ(9u, bytes);
  EXPECT_EQ(text.substr(text.size() - 9), std::string(buf, bytes));
  // Past the last character: no data.
  amount = 1;
  EXPECT_EQ(OCI_NO_DATA, OCILobRead(svc, err, l, &amount, 120001, buf, sizeof buf, nullptr, nullptr, 0, 0));

  // Polling with a buffer of 7 bytes: pieces of whole characters.
  std::string polled;
  sword status;
  amount = 0;
  int pieces = 0;
  char small[7];
  while ((status = OCILobRead(svc, err, l, &amount, 1, small, sizeof small, nullptr, nullptr, 0, 0)) == OCI_NEED_DATA) {
    ASSERT_LE(amount, sizeof small);
    ASSERT_GT(amount, 0u);
    polled.append(small, amount);
    ++pieces;
  }
  ASSERT_EQ(OCI_SUCCESS, status) << ErrorText();
  polled.append(small, amount);
  EXPECT_TRUE(polled == text);
  EXPECT_GT(pieces, 30000);

  // By callback, from the 2nd character, 8 characters in 4-byte buffers.
  std::vector<std::pair<ub1, std::string>> got;
  char four[4];
  amount = 8;
  ASSERT_EQ(OCI_SUCCESS, OCILobRead(svc, err, l, &amount, 2, four, sizeof four, &got, Collect, 0, 0));
  const std::vector<std::pair<ub1, std::string>> want = {
      {OCI_FIRST_PIECE, "\xC3\xA9"}, {OCI_NEXT_PIECE, "\xE2\x82\xAC"}, {OCI_NEXT_PIECE, "\xF0\x9D\x84\x9E"},
      {OCI_NEXT_PIECE, "a\xC3\xA9"}, {OCI_NEXT_PIECE, "\xE2\x82\xAC"}, {OCI_NEXT_PIECE, "\xF0\x9D\x84\x9E"},
      {OCI_LAST_PIECE, "a"}};
  EXPECT_EQ(want, got);
  EXPECT_EQ(20u, amount);
}

// A BLOB read in pieces hands over byte amounts, the buffer full each time
// but the last.
TEST_F(LobsInRows, BlobReadInPiecesByPollingAndByCallback) {
  ASSERT_EQ(OCI_SUCCESS, Exec("CREATE TABLE images (id NUMBER, img BLOB)"));
  std::string bytes(100000, '\0');
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 + (i >> 9));
  Insert("images", 1, bytes, SQLT_LBI);
  OCILobLocator* l = Select("SELECT img FROM images WHERE id = 1", SQLT_BLOB);

  std::vector<char> buf(4096);
  std::string polled;
  std::vector<ub4> amounts;
  ub4 amount = 0;
  sword status;
  while ((status = OCILobRead(svc, err, l, &amount, 1, buf.data(), 4096, nullptr, nullptr, 0, 0)) == OCI_NEED_DATA) {
    amounts.push_back(amount);
    polled.append(buf.data(), amount);
  }
  ASSERT_EQ(OCI_SUCCESS, status);
  polled.append(buf.data(), amount);
  EXPECT_EQ(24u, amounts.size());
  EXPECT_EQ(std::vector<ub4>(24, 4096), amounts);
  EXPECT_EQ(100000u - 24 * 4096, amount);
  EXPECT_TRUE(polled == bytes);

  // 10000 bytes from offset 95001: past the end after 5000.
  std::vector<std::pair<ub1, std::string>> got;
  amount = 10000;
  ASSERT_EQ(OCI_SUCCESS, OCILobRead(svc, err, l, &amount, 95001, buf.data(), 2048, &got, Collect, 0, 0));
  EXPECT_EQ(5000u, amount);
  ASSERT_EQ(3u, got.size());
  EXPECT_EQ(OCI_FIRST_PIECE, got[0].first);
  EXPECT_EQ(OCI_NEXT_PIECE, got[1].first);
  EXPECT_EQ(OCI_LAST_PIECE, got[2].first);
  EXPECT_TRUE(got[0].second + got[1].second + got[2].second == bytes.substr(95000));
  EXPECT_EQ(904u, got[2].second.size());
}

// A LOB column defined as a locator at execute, then as text before the
// fetch: the fetch gives the value.
TEST_F(LobsInRows, DefineChangedAfterExecuteGetsTheValue) {
  ASSERT_EQ(OCI_SUCCESS, Exec("CREATE TABLE notes (id NUMBER, body CLOB)"));
  ASSERT_EQ(OCI_SUCCESS, Exec("INSERT INTO notes VALUES (1, 'some text')"));
  OCIStmt* st = NewStmt();
  stmts.push_back(st);
  OCILobLocator* l = NewLob();
  OCIDefine* d = nullptr;
  ASSERT_EQ(OCI_SUCCESS, Prepare(st, "SELECT body FROM notes"));
  ASSERT_EQ(OCI_SUCCESS, OCIDefineByPos(st, &d, err, 1, &l, -1, SQLT_CLOB, nullptr, nullptr, nullptr, OCI_DEFAULT));
  ASSERT_EQ(OCI_SUCCESS, OCIStmtExecute(svc, st, err, 0, 0, nullptr, nullptr, OCI_DEFAULT));
  char text[32] = {0};
  ASSERT_EQ(OCI_SUCCESS,
            OCIDefineByPos(st, &d, err, 1, text, sizeof text, SQLT_STR, nullptr, nullptr, nullptr, OCI_DEFAULT));
  ASSERT_EQ(OCI_SUCCESS, OCIStmtFetch(st, err, 1, OCI_FETCH_NEXT, OCI_DEFAULT)) << ErrorText();
  EXPECT_STREQ("some text", text);
  OCIDescriptorFree(l, OCI_DTYPE_LOB);
}

}  // namespace
