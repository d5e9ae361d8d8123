// Each case runs in a process of its own: ids are numbered from 1 in every case.
#include "registry/handle_records.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace tova {
namespace {

char gObjects[64];
HandleId Id(int i) { return RegisterHandle(&gObjects[i]); }

uint8_t* ZeroedBuffer(std::size_t n) {
  auto* b = static_cast<uint8_t*>(std::malloc(n));
  std::memset(b, 0xAB, n);
  return b;
}

BindEntry BindWith(void* handle, std::size_t size, int32_t elementSize) {
  BindEntry e;
  e.buffer = ZeroedBuffer(size);
  e.bufferSize = size;
  e.elementSize = elementSize;
  e.elementCount = 1;
  e.bindHandle = handle;
  return e;
}

// Statement record of a fresh id, with the id returned.
HandleRecord* Statement(HandleId* id) {
  *id = Id(0);
  SetRecord(*id, kStatementKind, 0);
  HandleRecord* r = nullptr;
  FindRecord(*id, &r);
  return r;
}

TEST(HandleRecords, IdsWithoutRecordReportKindZero) {
  HandleRecord* r = reinterpret_cast<HandleRecord*>(&gObjects[0]);
  for (HandleId id : {0, -1, 5, 256, -256}) {
    EXPECT_EQ(FindRecord(id, &r), 0) << id;
    EXPECT_EQ(r, nullptr);
  }
}

TEST(HandleRecords, SetRecordTwiceUpdatesKindAndParentOnly) {
  HandleId s = 0;
  HandleRecord* r = Statement(&s);
  r->statementText = static_cast<char*>(std::malloc(4));
  std::memcpy(r->statementText, "abc", 4);
  r->lastStatus = 100;
  SetRecord(s, kStatementKind, 9);
  HandleRecord* again = nullptr;
  EXPECT_EQ(FindRecord(s, &again), kStatementKind);
  EXPECT_EQ(again, r);
  EXPECT_EQ(again->parentId, 9);
  EXPECT_STREQ(again->statementText, "abc");
  EXPECT_EQ(again->lastStatus, 100);
  EXPECT_EQ(ReleaseAllRecords(), 1);
}

TEST(HandleRecords, ARecordOfKindZeroIsUpdatedNotDuplicated) {
  HandleId parent = Id(1), id = Id(2);
  SetRecord(id, 0, parent);
  SetRecord(id, 2, 0);
  EXPECT_EQ(FindRecord(id), 2);
  EXPECT_EQ(ReleaseHandle(id), 0);
  // Nothing of the id is left that the parent's release could reach later.
  EXPECT_EQ(FindRecord(id), 0);
  HandleId reissued = Id(3);
  ASSERT_EQ(reissued, id);
  SetRecord(reissued, 2, 0);
  SetRecord(parent, 1, 0);
  EXPECT_EQ(ReleaseHandle(parent), 0);
  EXPECT_EQ(FindRecord(reissued), 2);
  EXPECT_EQ(LookupHandle(reissued), &gObjects[3]);
  EXPECT_EQ(ReleaseAllRecords(), 1);
}

TEST(HandleRecords, AStatementWhoseKindChangedStillFreesItsEntries) {
  HandleId s = 0;
  HandleRecord* r = Statement(&s);
  HandleId bind = Id(10);
  ASSERT_NE(AddBindEntry(r, "x", 0, BindWith(&gObjects[10], 8, 8)), nullptr);
  DefineEntry d;
  d.defineHandle = &gObjects[11];
  HandleId define = Id(11);
  ASSERT_NE(AddDefineEntry(r, 1, d), nullptr);
  r->statementText = static_cast<char*>(std::malloc(4));
  SetRecord(s, 2, 0);
  EXPECT_EQ(ReleaseHandle(s), 0);
  EXPECT_EQ(LookupHandle(bind), nullptr);
  EXPECT_EQ(LookupHandle(define), nullptr);
}

TEST(HandleRecords, ReleasingAnIdWithoutRecordUnmapsItAndReportsOne) {
  HandleId a = Id(1);
  EXPECT_EQ(ReleaseHandle(a), 1);
  EXPECT_EQ(LookupHandle(a), nullptr);
  EXPECT_EQ(ReleaseHandle(0), 1);
}

TEST(HandleRecords, ReleasingTheRootReleasesTheWholeTree) {
  // env -> error, env -> service context -> session, service context -> statement -> bind handle
  HandleId env = Id(1), err = Id(2), svc = Id(3), ses = Id(4), stmt = Id(5);
  SetRecord(env, 1, 0);
  SetRecord(err, 2, env);
  SetRecord(svc, 3, env);
  SetRecord(ses, 9, svc);
  SetRecord(stmt, kStatementKind, svc);
  HandleId bind = Id(6);
  SetRecord(bind, kBindKind, stmt);
  HandleRecord* st = nullptr;
  FindRecord(stmt, &st);
  ASSERT_NE(AddBindEntry(st, "x", 0, BindWith(&gObjects[6], 8, 8)), nullptr);
  HandleId unrelated = Id(7);
  SetRecord(unrelated, 2, 0);

  EXPECT_EQ(ReleaseHandle(env), 0);
  for (HandleId id : {env, err, svc, ses, stmt, bind}) {
    EXPECT_EQ(FindRecord(id), 0) << id;
    EXPECT_EQ(LookupHandle(id), nullptr) << id;
  }
  EXPECT_EQ(FindRecord(unrelated), 2);
  EXPECT_EQ(LookupHandle(unrelated), &gObjects[7]);
}

// A release unmaps each id it reaches, whatever pointer the id stands for
// by then: the pointer a record was made with may since belong to another
// id (left mapped), and the id to another pointer (unmapped).
TEST(HandleRecords, ReleaseUnmapsTheIdsCurrentPointerOnly) {
  HandleId root = Id(0);
  SetRecord(root, 1, 0);
  HandleId moved = Id(1);
  SetRecord(moved, 2, root);
  HandleId kept = Id(2);
  SetRecord(kept, 2, root);
  // &gObjects[1] goes to another id, and `moved` stands for no pointer;
  // `kept` stands for another pointer than the one its record was made with.
  UnmapHandle(moved);
  HandleId other = RegisterHandle(&gObjects[1]);
  ASSERT_NE(other, moved);
  UnmapHandle(kept);
  ASSERT_EQ(RegisterHandle(&gObjects[4]), kept);
  const std::size_t before = RegisteredHandleCount();

  EXPECT_EQ(ReleaseHandle(root), 0);
  EXPECT_EQ(LookupHandle(other), &gObjects[1]);
  EXPECT_EQ(RegisterHandle(&gObjects[1]), other);
  EXPECT_EQ(LookupHandle(moved), nullptr);
  EXPECT_EQ(LookupHandle(kept), nullptr);
  EXPECT_EQ(RegisteredHandleCount(), before - 2);  // root's and kept's; moved had none
}

TEST(HandleRecords, CascadeReachesChildrenInEveryBucket) {
  HandleId root = Id(0);
  SetRecord(root, 1, 0);
  // Children spread over many buckets, some ahead of the root's bucket.
  for (HandleId id = 300; id < 820; id += 37) SetRecord(id, 2, root);
  EXPECT_EQ(ReleaseHandle(root), 0);
  for (HandleId id = 300; id < 820; id += 37) EXPECT_EQ(FindRecord(id), 0) << id;
  EXPECT_EQ(ReleaseAllRecords(), 0);
}

TEST(HandleRecords, BindKeysReplaceByExactName) {
  HandleId s = 0;
  HandleRecord* r = Statement(&s);
  HandleId h1 = Id(10), h2 = Id(11), h3 = Id(12);
  ASSERT_NE(AddBindEntry(r, "name", 0, BindWith(&gObjects[10], 8, 8)), nullptr);
  ASSERT_NE(AddBindEntry(r, "NAME", 0, BindWith(&gObjects[11], 8, 8)), nullptr);
  // Same key: the first entry goes, with its bind handle's id.
  ASSERT_NE(AddBindEntry(r, "name", 0, BindWith(&gObjects[12], 8, 8)), nullptr);
  EXPECT_EQ(LookupHandle(h1), nullptr);
  EXPECT_EQ(LookupHandle(h2), &gObjects[11]);
  EXPECT_EQ(LookupHandle(h3), &gObjects[12]);
  int n = 0;
  for (BindEntry* e = r->binds; e != nullptr; e = e->next) ++n;
  EXPECT_EQ(n, 2);
  EXPECT_STREQ(r->binds->name, "name");
  ReleaseHandle(s);
}

TEST(HandleRecords, RebindThroughTheSameHandleKeepsItsId) {
  HandleId s = 0;
  HandleRecord* r = Statement(&s);
  HandleId h = Id(10);
  SetRecord(h, kBindKind, s);
  ASSERT_NE(AddBindEntry(r, "2", 0, BindWith(&gObjects[10], 8, 8)), nullptr);
  ASSERT_NE(AddBindEntry(r, "2", 0, BindWith(&gObjects[10], 16, 16)), nullptr);
  EXPECT_EQ(LookupHandle(h), &gObjects[10]);
  EXPECT_EQ(FindRecord(h), kBindKind);
  EXPECT_EQ(r->binds->elementSize, 16);
  EXPECT_EQ(r->binds->next, nullptr);

  DefineEntry d;
  d.defineHandle = &gObjects[11];
  HandleId dh = Id(11);
  SetRecord(dh, kDefineKind, s);
  ASSERT_NE(AddDefineEntry(r, 1, d), nullptr);
  ASSERT_NE(AddDefineEntry(r, 1, d), nullptr);
  EXPECT_EQ(FindRecord(dh), kDefineKind);
  EXPECT_EQ(r->defines->next, nullptr);

  // Releasing the statement releases both handle ids.
  EXPECT_EQ(ReleaseHandle(s), 0);
  EXPECT_EQ(LookupHandle(h), nullptr);
  EXPECT_EQ(LookupHandle(dh), nullptr);
}

TEST(HandleRecords, EntryFlagsAndStatusFollowTheDirection) {
  HandleId s = 0;
  HandleRecord* r = Statement(&s);
  struct Case {
    int32_t direction;
    uint8_t copyIn, copyOut;
  };
  const Case cases[] = {{0, 1, 0}, {1, 0, 1}, {2, 1, 1}, {3, 0, 0}, {-1, 0, 0}};
  for (const Case& c : cases) {
    r->lastStatus = 100;
    BindEntry* e = AddBindEntry(r, "k", c.direction, BindWith(nullptr, 4, 4));
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->copyIn, c.copyIn) << c.direction;
    EXPECT_EQ(e->copyOut, c.copyOut) << c.direction;
    EXPECT_EQ(e->remaining, 4u);
    EXPECT_EQ(r->lastStatus, 0) << "a new bind entry resets the last status";
  }
  r->lastStatus = 100;
  DefineEntry d;
  ASSERT_NE(AddDefineEntry(r, 3, d), nullptr);
  EXPECT_EQ(r->lastStatus, 100) << "a new define entry leaves the last status";
  EXPECT_EQ(r->defines->elementSize, 0) << "no buffer, no element size";
  ReleaseHandle(s);
}

TEST(HandleRecords, EntriesNeedAStatementRecord) {
  HandleId e = Id(3);
  SetRecord(e, 1, 0);
  HandleRecord* env = nullptr;
  FindRecord(e, &env);
  BindEntry parts = BindWith(nullptr, 4, 4);
  EXPECT_EQ(AddBindEntry(env, "x", 0, parts), nullptr);
  EXPECT_EQ(AddBindEntry(nullptr, "x", 0, parts), nullptr);
  FreeBindEntryParts(parts);
  EXPECT_EQ(parts.buffer, nullptr);
  DefineEntry d;
  EXPECT_EQ(AddDefineEntry(env, 1, d), nullptr);
  ReleaseAllRecords();
}

TEST(HandleRecords, ZeroingRespectsDirectionCountAndStillExecuting) {
  HandleId s = 0;
  HandleRecord* r = Statement(&s);
  // Output-only array bind of 3 elements of 4 bytes: only the first element is zeroed.
  BindEntry out = BindWith(nullptr, 12, 4);
  out.elementCount = 3;
  BindEntry* ob = AddBindEntry(r, "out", 1, out);
  BindEntry* ib = AddBindEntry(r, "in", 0, BindWith(nullptr, 4, 4));
  DefineEntry d;
  d.buffer = ZeroedBuffer(12);
  d.bufferSize = 12;
  d.elementCount = 3;
  d.elementSize = 4;
  DefineEntry* de = AddDefineEntry(r, 1, d);
  ASSERT_TRUE(ob && ib && de);

  r->lastStatus = kStillExecuting;
  ZeroBindOutputs(r);
  ZeroDefineBuffers(r);
  EXPECT_EQ(ob->buffer[0], 0xAB);
  EXPECT_EQ(de->buffer[11], 0xAB);

  r->lastStatus = 0;
  ZeroBindOutputs(r);
  ZeroDefineBuffers(r);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(ob->buffer[i], 0) << i;
  EXPECT_EQ(ob->buffer[4], 0xAB);
  EXPECT_EQ(ib->buffer[0], 0xAB) << "input binds are not zeroed";
  for (int i = 0; i < 12; ++i) EXPECT_EQ(de->buffer[i], 0) << i;
  ReleaseHandle(s);
}

TEST(HandleRecords, ReleaseAllCountsWhatTheWalkReachesFirst) {
  // Bind record in a lower bucket than its statement: the walk reaches and counts both.
  HandleId bind = Id(1), stmt = Id(2);
  SetRecord(stmt, kStatementKind, 0);
  SetRecord(bind, kBindKind, stmt);
  EXPECT_EQ(ReleaseAllRecords(), 2);
  EXPECT_EQ(FindRecord(stmt), 0);
  EXPECT_NE(LookupHandle(bind), nullptr) << "the walk does not unmap what it takes itself";
  EXPECT_NE(LookupHandle(stmt), nullptr);

  // Statement first: its release takes the bind record out before the walk gets there.
  HandleId stmt2 = Id(3), bind2 = Id(4);
  SetRecord(stmt2, kStatementKind, 0);
  SetRecord(bind2, kBindKind, stmt2);
  EXPECT_EQ(ReleaseAllRecords(), 1);
  EXPECT_EQ(LookupHandle(bind2), nullptr) << "a descendant released by the cascade is unmapped";
  EXPECT_NE(LookupHandle(stmt2), nullptr);
  EXPECT_EQ(ReleaseAllRecords(), 0);
}

TEST(HandleRecords, ClearRecordTableFreesNothingAndEmptiesTheTable) {
  HandleId a = Id(1);
  SetRecord(a, 1, 0);
  HandleRecord* r = nullptr;
  FindRecord(a, &r);
  ClearRecordTable();
  EXPECT_EQ(FindRecord(a), 0);
  delete r;  // what the table forgot is still alive
}

}  // namespace
}  // namespace tova
