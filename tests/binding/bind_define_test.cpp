// The bind and define commands themselves: what reaches OCI, what is
// recorded, and every way they fail.
#include <cstring>
#include <functional>

#include "binding_fixture.h"

namespace binding_test {
namespace {

namespace K = testhost::kind;

TEST_F(BindingTest, BindRecordsEntryHandleAndRecord) {
  testhost::SetLongintArray("v", {1, 2, 3});
  testhost::SetLongintArray("ind", {0, 0, 0});
  BindArgs a = BindOf(Ref::Var("v"), SQLT_INT, 2);
  a.name = ":value";
  a.indicator = Ref::Var("ind");
  int32_t id = 0;
  std::string placeholder;
  During("OCIBindByName", [&](const scripted::Call& c) { placeholder = scripted::Arg<const char*>(c, 3); });
  ASSERT_EQ(Bind(a, &id), 0);
  scripted::Call call = LastCall("OCIBindByName");
  EXPECT_EQ(scripted::Arg<void*>(call, 0), tova::LookupHandle(statement_));
  EXPECT_EQ(scripted::Arg<void*>(call, 2), tova::LookupHandle(error_));
  EXPECT_EQ(placeholder, ":value");
  EXPECT_EQ(scripted::Arg<sb4>(call, 4), 6);
  EXPECT_EQ(scripted::Arg<ub2>(call, arg::kByNameType), SQLT_INT);
  EXPECT_EQ(scripted::Arg<ub4>(call, 11), 0u);
  EXPECT_EQ(scripted::Arg<void*>(call, 12), nullptr);
  EXPECT_EQ(scripted::Arg<void*>(call, arg::kByNameLen), nullptr);  // no host lengths for a non-long type
  tova::BindEntry* e = FirstBind();
  ASSERT_NE(e, nullptr);
  EXPECT_STREQ(e->name, ":value");
  EXPECT_EQ(e->elementCount, 3);
  EXPECT_EQ(e->elementSize, 4);
  EXPECT_EQ(e->bindHandle, tova::LookupHandle(id));
  EXPECT_EQ(scripted::Arg<void*>(call, arg::kByNameInd), static_cast<void*>(e->indicators));
  tova::HandleRecord* r = nullptr;
  EXPECT_EQ(tova::FindRecord(id, &r), tova::kBindKind);
  EXPECT_EQ(r->parentId, statement_);
}

TEST_F(BindingTest, PositionKeysAndNamesReplaceEachOther) {
  testhost::SetLongint("v", 1);
  BindArgs byPos = BindOf(Ref::Var("v"), SQLT_INT);
  byPos.command = 63;
  byPos.position = 2;
  int32_t first = 0;
  ASSERT_EQ(Bind(byPos, &first), 0);
  void* firstHandle = tova::LookupHandle(first);
  EXPECT_EQ(scripted::Arg<ub4>(LastCall("OCIBindByPos"), 3), 2u);
  EXPECT_STREQ(FirstBind()->name, "2");
  int32_t second = 0;
  ASSERT_EQ(Bind(byPos, &second), 0);
  void* secondHandle = tova::LookupHandle(second);
  BindArgs byName = BindOf(Ref::Var("v"), SQLT_INT);
  byName.name = "2";
  ASSERT_EQ(Bind(byName), 0);
  BindArgs other = BindOf(Ref::Var("v"), SQLT_INT);
  other.name = ":A";
  ASSERT_EQ(Bind(other), 0);
  other.name = ":a";
  ASSERT_EQ(Bind(other), 0);
  std::vector<std::string> keys;
  for (tova::BindEntry* e = FirstBind(); e != nullptr; e = e->next) keys.emplace_back(e->name);
  EXPECT_EQ(keys, (std::vector<std::string>{":a", ":A", "2"}));
  // The replaced entries' handle ids are gone with them.
  EXPECT_NE(tova::LookupHandle(first), firstHandle);
  EXPECT_NE(tova::LookupHandle(second), secondHandle);
  EXPECT_EQ(StatementRecord()->lastStatus, 0);
}

struct EarlyFailure {
  const char* label;
  std::function<void()> make;  // creates "v"
  Ref value;
  int32_t dataType;
  bool unknownStatement;
};

TEST_F(BindingTest, BindsAndDefinesWithoutBufferOrStatementFailBeforeOci) {
  const std::vector<EarlyFailure> cases = {
      {"unlisted pair", [] { testhost::SetReal("v", 1); }, Ref::Var("v"), SQLT_STR, false},
      {"empty array", [] { testhost::MakeArray(K::LongintArray, "v", 0); }, Ref::Var("v"), SQLT_INT, false},
      {"designates nothing", [] {}, Ref::None(), SQLT_INT, false},
      {"undefined variable", [] { testhost::Undefine("v"); }, Ref::Var("v"), SQLT_INT, false},
      {"no statement record", [] { testhost::SetLongint("v", 1); }, Ref::Var("v"), SQLT_INT, true},
  };
  for (const EarlyFailure& c : cases) {
    SCOPED_TRACE(c.label);
    scripted::Reset();
    testhost::ClearMethodCalls();
    c.make();
    const int32_t statement = c.unknownStatement ? statement_ + 500 : statement_;
    testhost::SetLongint("ind", 0);
    BindArgs b = BindOf(c.value, c.dataType);
    b.statement = statement;
    b.bindId = kUnset;
    b.indicator = Ref::Var("ind");
    int32_t id = 0;
    EXPECT_EQ(Bind(b, &id), OCI_INVALID_HANDLE);
    EXPECT_EQ(id, kUnset);
    DefineArgs d = DefineOf(c.value, c.dataType);
    d.statement = statement;
    d.defineId = kUnset;
    d.indicator = Ref::Var("ind");
    EXPECT_EQ(Define(d, &id), OCI_ERROR);
    EXPECT_EQ(id, kUnset);
    EXPECT_TRUE(scripted::Calls().empty());
    EXPECT_EQ(HandlerCalls(), (std::vector<HandlerCall>{{OCI_INVALID_HANDLE, 0}, {OCI_ERROR, 0}}));
    EXPECT_EQ(FirstBind(), nullptr);
    EXPECT_EQ(FirstDefine(), nullptr);
  }
}

TEST_F(BindingTest, RejectedBindOrDefineLeavesNothingBehind) {
  testhost::SetLongint("v", 1);
  testhost::SetLongint("ind", 0);
  scripted::SetStatus("OCIBindByName", OCI_ERROR);
  scripted::SetStatus("OCIDefineByPos", OCI_INVALID_HANDLE);
  const size_t registered = tova::RegisteredHandleCount();
  BindArgs b = BindOf(Ref::Var("v"), SQLT_INT);
  b.bindId = kUnset;
  b.indicator = Ref::Var("ind");
  int32_t id = 0;
  EXPECT_EQ(Bind(b, &id), OCI_ERROR);
  EXPECT_EQ(id, kUnset);
  DefineArgs d = DefineOf(Ref::Var("v"), SQLT_INT);
  d.defineId = kUnset;
  EXPECT_EQ(Define(d, &id), OCI_INVALID_HANDLE);
  EXPECT_EQ(id, kUnset);
  EXPECT_EQ(HandlerCalls(), (std::vector<HandlerCall>{{OCI_ERROR, error_}, {OCI_INVALID_HANDLE, error_}}));
  EXPECT_EQ(FirstBind(), nullptr);
  EXPECT_EQ(FirstDefine(), nullptr);
  EXPECT_EQ(tova::RegisteredHandleCount(), registered);
}

// A handle that is no statement takes no entries: the command fails before
// OCI is called, so OCI never holds a buffer that no statement keeps (it used
// to be called, and the buffers it held were freed when no entry could be
// recorded; the next execute read them), and nothing is kept.
TEST_F(BindingTest, BindOrDefineOnAHandleThatIsNoStatementKeepsNothing) {
  testhost::SetLongint("v", 1);
  for (const int32_t handle : {env_, error_}) {
    SCOPED_TRACE(handle);
    scripted::Reset();
    testhost::ClearMethodCalls();
    const size_t registered = tova::RegisteredHandleCount();
    const int32_t kindBefore = tova::FindRecord(handle);
    BindArgs b = BindOf(Ref::Var("v"), SQLT_INT);
    b.statement = handle;
    b.bindId = kUnset;
    int32_t id = 0;
    EXPECT_EQ(Bind(b, &id), OCI_INVALID_HANDLE);
    EXPECT_EQ(id, kUnset);
    DefineArgs d = DefineOf(Ref::Var("v"), SQLT_INT);
    d.statement = handle;
    d.defineId = kUnset;
    EXPECT_EQ(Define(d, &id), OCI_ERROR);
    EXPECT_EQ(id, kUnset);
    EXPECT_TRUE(scripted::Calls().empty());
    EXPECT_EQ(tova::RegisteredHandleCount(), registered);
    EXPECT_EQ(tova::FindRecord(handle), kindBefore);
    EXPECT_EQ(HandlerCalls(), (std::vector<HandlerCall>{{OCI_INVALID_HANDLE, 0}, {OCI_ERROR, 0}}));
  }
}

TEST_F(BindingTest, FailedDynamicRegistrationKeepsTheEntry) {
  testhost::SetText("t", "x");
  testhost::SetText("u", "");
  scripted::SetStatus("OCIBindDynamic", OCI_ERROR);
  scripted::SetStatus("OCIDefineDynamic", OCI_ERROR);
  BindArgs b = BindOf(Ref::Var("t"), SQLT_LNG);
  b.mode = OCI_DATA_AT_EXEC;
  int32_t bindId = 0;
  EXPECT_EQ(Bind(b, &bindId), OCI_ERROR);
  DefineArgs d = DefineOf(Ref::Var("u"), SQLT_LNG);
  d.mode = OCI_DYNAMIC_FETCH;
  int32_t defineId = 0;
  EXPECT_EQ(Define(d, &defineId), OCI_ERROR);
  EXPECT_EQ(HandlerCalls(), (std::vector<HandlerCall>{{OCI_ERROR, error_}, {OCI_ERROR, error_}}));
  ASSERT_NE(FirstBind(), nullptr);
  ASSERT_NE(FirstDefine(), nullptr);
  EXPECT_EQ(tova::FindRecord(bindId), tova::kBindKind);
  EXPECT_EQ(tova::FindRecord(defineId), tova::kDefineKind);
}

TEST_F(BindingTest, DefineRecordsEntryAndLeavesLastStatus) {
  testhost::MakeArray(K::LongintArray, "v", 50);
  testhost::MakeArray(K::LongintArray, "ind", 50);
  StatementRecord()->lastStatus = OCI_NO_DATA;
  DefineArgs d = DefineOf(Ref::Var("v"), SQLT_INT, 3);
  d.indicator = Ref::Var("ind");
  int32_t id = 0;
  ASSERT_EQ(Define(d, &id), 0);
  EXPECT_EQ(StatementRecord()->lastStatus, OCI_NO_DATA);
  scripted::Call call = LastCall("OCIDefineByPos");
  EXPECT_EQ(scripted::Arg<ub4>(call, 3), 3u);
  tova::DefineEntry* e = FirstDefine();
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->position, 3);
  EXPECT_EQ(e->elementCount, 50);
  EXPECT_EQ(e->elementSize, 4);
  EXPECT_EQ(scripted::Arg<void*>(call, arg::kDefInd), static_cast<void*>(e->indicators));
  EXPECT_EQ(BytesAt(e->indicators, 100), std::vector<uint8_t>(100, 0));
  EXPECT_EQ(e->defineHandle, tova::LookupHandle(id));
  tova::HandleRecord* r = nullptr;
  EXPECT_EQ(tova::FindRecord(id, &r), tova::kDefineKind);
  EXPECT_EQ(r->parentId, statement_);
}

// Memory that cannot be obtained ends the command with its missing-buffer
// status, before OCI, with nothing left allocated.
TEST_F(BindingTest, MemoryThatCannotBeObtainedFailsTheCommandCleanly) {
  testhost::SetText("v", "long value");
  testhost::SetLongint("ind", 0);
  testhost::SetLongint("rc", 0);
  // Fails each allocation of `run` in turn until it succeeds, and counts
  // them in *allowed; each failure answers `failure` before OCI's `function`
  // is called and writes no id back.
  auto failEachAllocation = [](auto run, int32_t failure, const char* function, int32_t* allowed) {
    for (*allowed = 0;; ++*allowed) {
      SCOPED_TRACE(*allowed);
      ASSERT_LT(*allowed, 10);
      scripted::Reset();
      testhost::ClearMethodCalls();
      tova::FailBindingAllocationsAfter(*allowed);
      int32_t id = 0;
      int32_t status = run(&id);
      tova::FailBindingAllocationsAfter(-1);
      if (status == 0) break;
      EXPECT_EQ(status, failure);
      EXPECT_EQ(id, kUnset);
      EXPECT_EQ(scripted::CallCount(function), 0u);
      EXPECT_EQ(HandlerCalls(), (std::vector<HandlerCall>{{failure, 0}}));
    }
  };
  // Each allocation in turn: buffer, indicators, return codes and, for a
  // long value, the plugin's own lengths.
  int32_t allowed = 0;
  for (auto [dataType, allocations] : {std::pair<int32_t, int32_t>{SQLT_LNG, 4}, {SQLT_STR, 3}}) {
    SCOPED_TRACE(dataType);
    BindArgs b = BindOf(Ref::Var("v"), dataType);
    b.bindId = kUnset;
    b.indicator = Ref::Var("ind");
    b.returnCode = Ref::Var("rc");
    ASSERT_NO_FATAL_FAILURE(
        failEachAllocation([&b](int32_t* id) { return Bind(b, id); }, OCI_INVALID_HANDLE, "OCIBindByName", &allowed));
    EXPECT_EQ(allowed, allocations);
  }

  DefineArgs d = DefineOf(Ref::Var("v"), SQLT_STR);
  d.defineId = kUnset;
  d.indicator = Ref::Var("ind");
  ASSERT_NO_FATAL_FAILURE(
      failEachAllocation([&d](int32_t* id) { return Define(d, id); }, OCI_ERROR, "OCIDefineByPos", &allowed));
  EXPECT_EQ(allowed, 2);

  tova::FailBindingAllocationsAfter(0);
  EXPECT_EQ(Prepare("select 1 from dual"), OCI_INVALID_HANDLE);
  tova::FailBindingAllocationsAfter(-1);
  EXPECT_EQ(scripted::CallCount("OCIStmtPrepare"), 0u);
  EXPECT_NE(FirstBind(), nullptr);  // the statement is left as it was
}

// A bind or define passes OCI the handle of the id it is given only when
// that id is one of the statement's own entries of its kind; any other id
// goes as a new bind or define, and no live record changes kind.
TEST_F(BindingTest, AnIdOfAnotherKindOrStatementGoesAsANewEntry) {
  testhost::SetLongint("v", 7);
  const int32_t other = NewHandle(OCI_HTYPE_STMT);
  int32_t otherBind = 0;
  BindArgs ob = BindOf(Ref::Var("v"), SQLT_INT);
  ob.statement = other;
  ASSERT_EQ(Bind(ob, &otherBind), 0);
  int32_t ownDefine = 0;
  ASSERT_EQ(Define(DefineOf(Ref::Var("v"), SQLT_INT), &ownDefine), 0);

  // The scripted OCI keeps a handle passed in and hands out a fresh one for
  // null: the id written back tells which OCI got.
  struct Case {
    const char* label;
    int32_t id;
  };
  const Case cases[] = {
      {"the environment", env_},
      {"the error handle", error_},
      {"the statement itself", statement_},
      {"a bind of another statement", otherBind},
      {"the statement's define", ownDefine},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const int32_t kindBefore = tova::FindRecord(c.id);
    scripted::Reset();
    BindArgs b = BindOf(Ref::Var("v"), SQLT_INT);
    b.bindId = c.id;
    int32_t id = 0;
    ASSERT_EQ(Bind(b, &id), 0);
    EXPECT_EQ(tova::FindRecord(c.id), kindBefore);
    EXPECT_NE(id, c.id);
  }
  // A rebind through the id of the entry it replaces keeps handle and id.
  int32_t ownBind = 0;
  ASSERT_EQ(Bind(BindOf(Ref::Var("v"), SQLT_INT), &ownBind), 0);
  scripted::Reset();
  BindArgs again = BindOf(Ref::Var("v"), SQLT_INT);
  again.bindId = ownBind;
  int32_t id = 0;
  ASSERT_EQ(Bind(again, &id), 0);
  EXPECT_EQ(id, ownBind);
  for (const Case& c : cases) {
    if (c.id == ownDefine) continue;
    SCOPED_TRACE(c.label);
    const int32_t kindBefore = tova::FindRecord(c.id);
    scripted::Reset();
    DefineArgs d = DefineOf(Ref::Var("v"), SQLT_INT);
    d.defineId = c.id;
    ASSERT_EQ(Define(d, &ownDefine), 0);
    EXPECT_NE(ownDefine, c.id);
    EXPECT_EQ(tova::FindRecord(c.id), kindBefore);
  }
  // A second prepare clears the entries and leaves everything else alive.
  ASSERT_EQ(Prepare("select 1 from dual"), 0);
  EXPECT_EQ(tova::FindRecord(env_), OCI_HTYPE_ENV);
  EXPECT_EQ(tova::FindRecord(error_), OCI_HTYPE_ERROR);
  EXPECT_EQ(tova::FindRecord(statement_), OCI_HTYPE_STMT);
  EXPECT_EQ(tova::FindRecord(otherBind), tova::kBindKind);
}

// OCI handing back, as the new bind or define, a handle that already has an
// id of another kind: the command fails and the record keeps its kind. The
// buffers OCI was given stay alive (OCI may still read and write them) with
// an entry of no handle, until the statement's entries go.
TEST_F(BindingTest, AHandleOfAnotherRecordIsNeverMadeAnEntry) {
  testhost::SetLongint("v", 7);
  void* environment = tova::LookupHandle(env_);
  for (const char* function : {"OCIBindByName", "OCIDefineByPos"}) {
    SCOPED_TRACE(function);
    scripted::Reset();
    testhost::ClearMethodCalls();
    scripted::SetHook(function, [environment](const scripted::Call& call) -> sword {
      *scripted::Arg<void**>(call, 1) = environment;
      return OCI_SUCCESS;
    });
    const bool bind = std::string(function) == "OCIBindByName";
    const int32_t status = bind ? Bind(BindOf(Ref::Var("v"), SQLT_INT)) : Define(DefineOf(Ref::Var("v"), SQLT_INT));
    EXPECT_EQ(status, bind ? OCI_INVALID_HANDLE : OCI_ERROR);
    EXPECT_EQ(HandlerCalls(), (std::vector<HandlerCall>{{status, 0}}));
    EXPECT_EQ(tova::FindRecord(env_), OCI_HTYPE_ENV);
    EXPECT_EQ(tova::LookupHandle(env_), environment);
    void* given = scripted::Arg<void*>(LastCall(function), bind ? arg::kByNameValue : arg::kByPosValue);
    if (bind) {
      ASSERT_NE(FirstBind(), nullptr);
      EXPECT_EQ(FirstBind()->buffer, given);
      EXPECT_EQ(FirstBind()->bindHandle, nullptr);
    } else {
      ASSERT_NE(FirstDefine(), nullptr);
      EXPECT_EQ(FirstDefine()->buffer, given);
      EXPECT_EQ(FirstDefine()->defineHandle, nullptr);
    }
  }
  // OCI fills the define and reads the bind at the execute: both are the
  // plugin's live buffers.
  void* defined = scripted::Arg<void*>(LastCall("OCIDefineByPos"), arg::kByPosValue);
  scripted::SetHook("OCIStmtExecute", [defined](const scripted::Call&) -> sword {
    const int32_t v = 9;
    std::memcpy(defined, &v, sizeof v);
    return OCI_SUCCESS;
  });
  EXPECT_EQ(Execute(1), 0);
  EXPECT_EQ(testhost::Longint("v"), 9);
  scripted::SetHook("OCIStmtExecute", nullptr);
  ASSERT_EQ(Prepare("select 1 from dual"), 0);
  EXPECT_EQ(FirstBind(), nullptr);
  EXPECT_EQ(FirstDefine(), nullptr);
  EXPECT_EQ(tova::FindRecord(env_), OCI_HTYPE_ENV);
  EXPECT_EQ(tova::FindRecord(statement_), OCI_HTYPE_STMT);
}

}  // namespace
}  // namespace binding_test
