// Prepare, execute and fetch with the data moving around each call; break
// and reset.
#include "binding_fixture.h"

namespace binding_test {
namespace {

namespace K = testhost::kind;

int32_t Slot(const void* buffer, int j) {
  int32_t v = 0;
  std::memcpy(&v, static_cast<const uint8_t*>(buffer) + 4 * j, 4);
  return v;
}

void PutSlot(void* buffer, int j, int32_t v) { std::memcpy(static_cast<uint8_t*>(buffer) + 4 * j, &v, 4); }

TEST_F(BindingTest, OneQueryFromPrepareToFree) {
  testhost::MakeArray(K::LongintArray, "ids", 10);
  ASSERT_EQ(Prepare("select id from t"), 0);
  int32_t defineId = 0;
  ASSERT_EQ(Define(DefineOf(Ref::Var("ids"), SQLT_INT), &defineId), 0);
  ASSERT_NE(FirstDefine(), nullptr);
  EXPECT_EQ(FirstDefine()->elementCount, 10);
  EXPECT_EQ(FirstDefine()->bufferSize, 40u);
  void* buffer = scripted::Arg<void*>(LastCall("OCIDefineByPos"), arg::kDefValue);
  EXPECT_EQ(buffer, FirstDefine()->buffer);

  // Execute with 0 iterations neither zeroes nor copies back.
  During("OCIStmtExecute", [buffer](const scripted::Call&) { PutSlot(buffer, 0, 77); });
  EXPECT_EQ(Execute(0), 0);
  EXPECT_EQ(testhost::LongintArray("ids"), std::vector<int32_t>(10, 0));
  EXPECT_EQ(Slot(buffer, 0), 77);

  // Fetch of 10 rows: zeroed buffer, OCI fills it, the host array follows.
  bool zeroed = false;
  During("OCIStmtFetch", [buffer, &zeroed](const scripted::Call&) {
    zeroed = BytesAt(buffer, 40) == std::vector<uint8_t>(40, 0);
    for (int j = 0; j < 10; ++j) PutSlot(buffer, j, 100 + j);
  });
  EXPECT_EQ(Fetch(10), 0);
  EXPECT_TRUE(zeroed);
  scripted::Call fetch = LastCall("OCIStmtFetch");
  EXPECT_EQ(scripted::Arg<ub4>(fetch, 2), 10u);
  EXPECT_EQ(scripted::Arg<ub2>(fetch, 3), OCI_FETCH_NEXT);
  EXPECT_EQ(scripted::Arg<ub4>(fetch, 4), ub4{OCI_DEFAULT});
  EXPECT_EQ(testhost::LongintArray("ids"), (std::vector<int32_t>{100, 101, 102, 103, 104, 105, 106, 107, 108, 109}));
  EXPECT_EQ(testhost::LongintElement("ids", 0), 0);

  // The end of the data: 100 is the result, the rows still arrive, no handler.
  During(
      "OCIStmtFetch",
      [buffer](const scripted::Call&) {
        for (int j = 0; j < 3; ++j) PutSlot(buffer, j, 200 + j);
      },
      OCI_NO_DATA);
  EXPECT_EQ(Fetch(10), OCI_NO_DATA);
  EXPECT_EQ(StatementRecord()->lastStatus, OCI_NO_DATA);
  EXPECT_EQ(testhost::LongintArray("ids"), (std::vector<int32_t>{200, 201, 202, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_TRUE(HandlerCalls().empty());

  // Freeing the statement releases its record, its entry and the define id.
  Params free;
  free.Longint(statement_);
  EXPECT_EQ(Command(52, free), 0);
  EXPECT_EQ(tova::FindRecord(statement_), 0);
  EXPECT_EQ(tova::FindRecord(defineId), 0);
  EXPECT_EQ(tova::LookupHandle(defineId), nullptr);
}

TEST_F(BindingTest, ArrayInsertCarriesIndicatorsLengthsAndReturnCodesBothWays) {
  testhost::SetLongintArray("vals", {10, 20, 30, 40, 50});
  testhost::SetLongintArray("ind", {0, -1, 0, -1, 0});
  testhost::SetLongintArray("len", {4, 4, 4, 4, 4});
  testhost::SetLongintArray("rc", {0, 0, 0, 0, 0});
  testhost::SetTextArray("names", {"ab", "", "c\xe9", "defg", "x"});
  BindArgs a = BindOf(Ref::Var("vals"), SQLT_INT, 2);
  a.indicator = Ref::Var("ind");
  a.length = Ref::Var("len");
  a.returnCode = Ref::Var("rc");
  ASSERT_EQ(Bind(a), 0);
  BindArgs t = BindOf(Ref::Var("names"), SQLT_STR, 0);
  t.name = ":n";
  ASSERT_EQ(Bind(t), 0);
  scripted::Call valuesBind = scripted::CallsTo("OCIBindByName").at(0);
  scripted::Call namesBind = scripted::CallsTo("OCIBindByName").at(1);
  auto* values = scripted::Arg<uint8_t*>(valuesBind, arg::kByNameValue);
  auto* ind = scripted::Arg<int16_t*>(valuesBind, arg::kByNameInd);
  auto* len = scripted::Arg<ub2*>(valuesBind, arg::kByNameLen);
  auto* rc = scripted::Arg<ub2*>(valuesBind, arg::kByNameRc);
  auto* names = scripted::Arg<char*>(namesBind, arg::kByNameValue);
  const size_t stride = scripted::Arg<sb4>(namesBind, arg::kByNameSize);
  ASSERT_NE(ind, nullptr);
  ASSERT_NE(len, nullptr);
  ASSERT_NE(rc, nullptr);

  std::vector<int32_t> seenValues;
  std::vector<int16_t> seenInd;
  std::vector<std::string> seenNames;
  During("OCIStmtExecute", [&](const scripted::Call&) {
    for (int j = 0; j < 5; ++j) {
      seenValues.push_back(Slot(values, j));
      seenInd.push_back(ind[j]);
      seenNames.emplace_back(names + j * stride);
      ind[j] = static_cast<int16_t>(j == 4 ? -1 : 0);
      len[j] = static_cast<ub2>(j);
      rc[j] = static_cast<ub2>(j == 1 ? 1405 : 0);
      PutSlot(values, j, -j);
    }
  });
  EXPECT_EQ(Execute(5), 0);
  EXPECT_EQ(seenValues, (std::vector<int32_t>{10, 20, 30, 40, 50}));
  EXPECT_EQ(seenInd, (std::vector<int16_t>{0, -1, 0, -1, 0}));
  EXPECT_EQ(seenNames, (std::vector<std::string>{"ab", "", "c\xe9", "defg", "x"}));
  EXPECT_EQ(testhost::LongintArray("vals"), (std::vector<int32_t>{0, -1, -2, -3, -4}));
  EXPECT_EQ(testhost::LongintArray("ind"), (std::vector<int32_t>{0, 0, 0, 0, -1}));
  EXPECT_EQ(testhost::LongintArray("len"), (std::vector<int32_t>{0, 1, 2, 3, 4}));
  EXPECT_EQ(testhost::LongintArray("rc"), (std::vector<int32_t>{0, 1405, 0, 0, 0}));
  // The in-only text array is not copied back.
  EXPECT_EQ(testhost::TextArray("names"), (std::vector<std::string>{"ab", "", "c\xe9", "defg", "x"}));
  EXPECT_EQ(scripted::Arg<ub4>(LastCall("OCIStmtExecute"), 3), 5u);
}

TEST_F(BindingTest, PrepareStoresTextDropsEntriesEvenWhenRejected) {
  testhost::SetLongint("v", 1);
  ASSERT_EQ(Bind(BindOf(Ref::Var("v"), SQLT_INT)), 0);
  ASSERT_EQ(Define(DefineOf(Ref::Var("v"), SQLT_INT)), 0);
  StatementRecord()->lastStatus = 5;

  EXPECT_EQ(Prepare("select 1 from dual x", OCI_ERROR), OCI_ERROR);
  EXPECT_EQ(HandlerCalls(), (std::vector<HandlerCall>{{OCI_ERROR, error_}}));
  tova::HandleRecord* r = StatementRecord();
  EXPECT_EQ(r->binds, nullptr);
  EXPECT_EQ(r->defines, nullptr);
  EXPECT_EQ(r->lastStatus, 0);
  ASSERT_NE(r->statementText, nullptr);
  EXPECT_STREQ(r->statementText, "select 1 from dual x");
  scripted::Call call = LastCall("OCIStmtPrepare");
  EXPECT_EQ(scripted::Arg<ub4>(call, 3), 21u);  // 20 characters and the NUL
  EXPECT_STREQ(scripted::Arg<const char*>(call, 2), "select 1 from dual x");
  EXPECT_EQ(scripted::Arg<ub4>(call, 4), ub4{OCI_NTV_SYNTAX});

  // The dropped bind is not copied in by a later execute.
  scripted::Reset();
  testhost::SetLongint("v", 2);
  EXPECT_EQ(Execute(1), 0);
  EXPECT_EQ(testhost::Longint("v"), 2);
}

// A prepare that OCI refuses for its handles changes nothing in OCI, which
// keeps reading and writing the old entries' buffers: the entries stay (they
// used to be freed, and the next execute read freed memory).
TEST_F(BindingTest, PrepareRefusedForItsHandlesKeepsTheEntries) {
  testhost::SetLongint("v", 1);
  ASSERT_EQ(Bind(BindOf(Ref::Var("v"), SQLT_INT)), 0);
  ASSERT_EQ(Define(DefineOf(Ref::Var("v"), SQLT_INT)), 0);
  void* bound = scripted::Arg<void*>(LastCall("OCIBindByName"), arg::kByNameValue);

  EXPECT_EQ(Prepare("select 2 from dual", OCI_INVALID_HANDLE), OCI_INVALID_HANDLE);
  tova::HandleRecord* r = StatementRecord();
  ASSERT_NE(r->binds, nullptr);
  EXPECT_EQ(r->binds->buffer, bound);
  EXPECT_NE(r->defines, nullptr);

  // The execute copies the bound value into the buffer OCI still holds.
  testhost::SetLongint("v", 7);
  int32_t seen = 0;
  scripted::SetHook("OCIStmtExecute", [bound, &seen](const scripted::Call&) -> sword {
    std::memcpy(&seen, bound, sizeof seen);
    return OCI_SUCCESS;
  });
  EXPECT_EQ(Execute(1), 0);
  EXPECT_EQ(seen, 7);
}

TEST_F(BindingTest, StatementCommandsWithoutRecordFailWithoutCallingOci) {
  const int32_t unknown = statement_ + 1000;
  Params exec;
  exec.Longint(service_).Longint(unknown).Longint(error_).Longint(1).Longint(0).Longint(0).Longint(0).Longint(0);
  EXPECT_EQ(Command(19, exec), OCI_INVALID_HANDLE);
  Params fetch;
  fetch.Longint(unknown).Longint(error_).Longint(1);
  EXPECT_EQ(Command(18, fetch), OCI_INVALID_HANDLE);
  Params prep;
  prep.Longint(unknown).Longint(error_).Text("x").Longint(0);
  EXPECT_EQ(Command(16, prep), OCI_INVALID_HANDLE);
  EXPECT_EQ(HandlerCalls(),
            (std::vector<HandlerCall>{{OCI_INVALID_HANDLE, error_}, {OCI_INVALID_HANDLE, 0}, {OCI_INVALID_HANDLE, 0}}));
  EXPECT_TRUE(scripted::Calls().empty());
}

// OCI moves rows through the plugin's buffers: a call for more rows than the
// bound or defined arrays hold fails before OCI could run past them.
TEST_F(BindingTest, RowsBeyondTheHostArraysFailBeforeOci) {
  // A query fetches its rows into the defines and reads one row of its
  // binds; any other statement reads its binds from the offset on, whether
  // or not it also has defines.
  constexpr const char* kInsert = "insert into t values (:1)";
  constexpr const char* kQuery = " /* rows */ (SELECT v from t where k = :1)";
  struct Case {
    const char* label;
    const char* text;
    int32_t bound;    // elements of the bound array; -1: a single variable, 0: no bind
    int32_t defined;  // elements of the defined array; 0: no define
    bool fetch;
    int32_t rows;
    int32_t offset;
    bool fails;
  };
  const std::vector<Case> cases = {
      {"insert filling the arrays", kInsert, 5, 0, false, 5, 0, false},
      {"insert of one row more", kInsert, 5, 0, false, 6, 0, true},
      {"insert from an offset to the end", kInsert, 5, 0, false, 2, 3, false},
      {"insert from an offset past the end", kInsert, 5, 0, false, 3, 3, true},
      {"single variables for two rows", kInsert, -1, 0, false, 2, 0, true},
      {"insert with a define, offset past the bind", kInsert, 3, 4, false, 1, 3, true},
      {"insert with a define, rows past the bind", kInsert, 3, 10, false, 4, 0, true},
      {"insert with a define, filling the bind", kInsert, 3, 10, false, 3, 0, false},
      {"query with a single bind filling its define", kQuery, -1, 10, false, 10, 0, false},
      {"query executed for more rows than its define", kQuery, -1, 10, false, 11, 0, true},
      {"query reading its bind at the last element", kQuery, 3, 10, false, 1, 2, false},
      {"query reading its bind past the last element", kQuery, 3, 10, false, 1, 3, true},
      {"fetch filling the define", kQuery, 0, 10, true, 10, 0, false},
      {"fetch of more rows than the define", kQuery, 0, 10, true, 11, 0, true},
      {"negative rows", kQuery, 0, 10, true, -1, 0, true},
      {"statement without buffers", kInsert, 0, 0, false, 50, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ASSERT_EQ(Prepare(c.text), 0);
    if (c.bound != 0) {
      if (c.bound < 0) {
        testhost::SetLongint("in", 1);
      } else {
        testhost::MakeArray(K::LongintArray, "in", c.bound);
      }
      ASSERT_EQ(Bind(BindOf(Ref::Var("in"), SQLT_INT)), 0);
    }
    if (c.defined != 0) {
      testhost::MakeArray(K::LongintArray, "out", c.defined);
      ASSERT_EQ(Define(DefineOf(Ref::Var("out"), SQLT_INT)), 0);
    }
    scripted::Reset();
    testhost::ClearMethodCalls();
    Params p;
    if (c.fetch) {
      p.Longint(statement_).Longint(error_).Longint(c.rows);
    } else {
      p.Longint(service_)
          .Longint(statement_)
          .Longint(error_)
          .Longint(c.rows)
          .Longint(c.offset)
          .Longint(0)
          .Longint(0)
          .Longint(OCI_DEFAULT);
    }
    EXPECT_EQ(Command(c.fetch ? 18 : 19, p), c.fails ? OCI_ERROR : OCI_SUCCESS);
    EXPECT_EQ(scripted::CallCount(c.fetch ? "OCIStmtFetch" : "OCIStmtExecute"), c.fails ? 0u : 1u);
    std::vector<HandlerCall> expected;
    if (c.fails) expected = {{OCI_ERROR, 0}};
    EXPECT_EQ(HandlerCalls(), expected);
  }
}

TEST_F(BindingTest, ExecuteAndFetchStatusesAndLastStatus) {
  struct Case {
    sword status;
    bool fails;
  };
  for (Case c : {Case{OCI_SUCCESS, false}, Case{OCI_SUCCESS_WITH_INFO, false}, Case{OCI_NO_DATA, false},
                 Case{OCI_STILL_EXECUTING, false}, Case{OCI_NEED_DATA, true}, Case{OCI_ERROR, true}}) {
    SCOPED_TRACE(c.status);
    testhost::ClearMethodCalls();
    scripted::SetStatus("OCIStmtExecute", c.status);
    scripted::SetStatus("OCIStmtFetch", c.status);
    EXPECT_EQ(Execute(1), c.status);
    EXPECT_EQ(StatementRecord()->lastStatus, c.status);
    EXPECT_EQ(Fetch(1), c.status);
    EXPECT_EQ(StatementRecord()->lastStatus, c.status);
    std::vector<HandlerCall> expected;
    if (c.fails) expected = {{c.status, error_}, {c.status, error_}};
    EXPECT_EQ(HandlerCalls(), expected);
  }
}

TEST_F(BindingTest, StillExecutingLeavesBuffersForTheContinuingCall) {
  testhost::MakeArray(K::LongintArray, "ids", 2);
  ASSERT_EQ(Define(DefineOf(Ref::Var("ids"), SQLT_INT)), 0);
  void* buffer = FirstDefine()->buffer;
  During(
      "OCIStmtFetch", [buffer](const scripted::Call&) { PutSlot(buffer, 0, 5); }, OCI_STILL_EXECUTING);
  EXPECT_EQ(Fetch(2), OCI_STILL_EXECUTING);
  bool untouched = false;
  During("OCIStmtFetch", [&](const scripted::Call&) { untouched = Slot(buffer, 0) == 5; });
  EXPECT_EQ(Fetch(2), 0);
  EXPECT_TRUE(untouched);
}

TEST_F(BindingTest, BreakAndResetPassHandlesAndReportFailures) {
  for (auto [command, function] : {std::pair<int32_t, const char*>{62, "OCIBreak"}, {9, "OCIReset"}}) {
    SCOPED_TRACE(function);
    scripted::Reset();
    testhost::ClearMethodCalls();
    Params ok;
    ok.Longint(service_).Longint(error_);
    EXPECT_EQ(Command(command, ok), 0);
    scripted::Call call = LastCall(function);
    EXPECT_EQ(scripted::Arg<void*>(call, 0), tova::LookupHandle(service_));
    EXPECT_EQ(scripted::Arg<void*>(call, 1), tova::LookupHandle(error_));
    scripted::SetStatus(function, OCI_ERROR);
    Params bad;
    bad.Longint(service_).Longint(error_);
    EXPECT_EQ(Command(command, bad), OCI_ERROR);
    EXPECT_EQ(HandlerCalls(), (std::vector<HandlerCall>{{OCI_ERROR, error_}}));
  }
}

}  // namespace
}  // namespace binding_test
