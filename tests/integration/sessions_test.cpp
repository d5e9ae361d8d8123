// Connections beside the simple log-on: server attach and session begin
// with the credentials set as attributes, and a password change.
#include <cstdint>
#include <string>

#include "integration_fixture.h"

namespace integration {
namespace {

TEST_F(PluginOnEngine, AttachedServerAndBegunSessionRunStatements) {
  Run("CREATE TABLE t (x INTEGER)");
  Run("INSERT INTO t VALUES (42)");
  ASSERT_EQ(Commit(), 0);

  const int32_t server = NewHandle(OCI_HTYPE_SERVER);
  const int32_t service = NewHandle(OCI_HTYPE_SVCCTX);
  const int32_t session = NewHandle(OCI_HTYPE_SESSION);
  auto setId = [&](int32_t target, int32_t attribute, int32_t value) {
    Params p;
    p.Longint(target).Longint(value).Longint(attribute).Longint(error_);
    EXPECT_EQ(Command(65, p), 0) << "attribute " << attribute << Messages();
  };
  auto setText = [&](int32_t target, int32_t attribute, const std::string& value) {
    Params p;
    p.Longint(target).String(value).Longint(attribute).Longint(error_);
    EXPECT_EQ(Command(66, p), 0) << "attribute " << attribute << Messages();
  };
  {
    Params p;
    p.Longint(server).Longint(error_).Text(database_.string());
    ASSERT_EQ(Command(24, p), 0) << Messages();
  }
  {
    Params p;
    p.Longint(server).Longint(error_).String("");
    EXPECT_EQ(Command(22, p), 0) << Messages();
    EXPECT_FALSE(p.StringAt(3).empty());
  }
  setId(service, OCI_ATTR_SERVER, server);
  setText(session, OCI_ATTR_USERNAME, Setting("TOVAOCI_ENGINE_USER"));
  setText(session, OCI_ATTR_PASSWORD, Setting("TOVAOCI_ENGINE_PASSWORD"));
  {
    Params p;
    p.Longint(service).Longint(error_).Longint(session).Longint(OCI_CRED_RDBMS).Longint(OCI_DEFAULT);
    ASSERT_EQ(Command(21, p), 0) << Messages();
    EXPECT_EQ(p.LongintAt(3), session);
  }
  setId(service, OCI_ATTR_SESSION, session);

  EXPECT_EQ(Scalar("SELECT x FROM t", service), 42);
  Run("INSERT INTO t VALUES (43)", service);
  ASSERT_EQ(Commit(service), 0) << Messages();
  EXPECT_EQ(Scalar("SELECT SUM(x) FROM t"), 85);  // seen by the log-on session

  {
    Params p;
    p.Longint(service).Longint(error_).Longint(session);
    EXPECT_EQ(Command(20, p), 0) << Messages();
  }
  // Without its session the service context no longer runs statements.
  ASSERT_EQ(Prepare("SELECT x FROM t"), 0);
  EXPECT_EQ(Execute(0, 0, service), OCI_ERROR);
  ASSERT_EQ(calls_.size(), 1u);
  EXPECT_EQ(calls_[0].code, 1012);
  {
    Params p;
    p.Longint(server).Longint(error_);
    EXPECT_EQ(Command(23, p), 0) << Messages();
  }
  EXPECT_EQ(calls_.size(), 1u) << Messages();
}

TEST_F(PluginOnEngine, ChangedPasswordIsTheOneTheNextLogOnNeeds) {
  const std::string user = Setting("TOVAOCI_ENGINE_USER");
  const std::string old = Setting("TOVAOCI_ENGINE_PASSWORD");
  const std::string changed = old + "-changed";
  {
    Params p;
    p.Longint(service_).Longint(error_).Text(user).Text(old).Text(changed).Longint(OCI_DEFAULT);
    ASSERT_EQ(Command(25, p), 0) << Messages();
  }
  int32_t result = 0;
  EXPECT_EQ(LogOn(user, old, &result), 0);
  EXPECT_EQ(result, OCI_ERROR);
  ASSERT_EQ(calls_.size(), 1u);
  EXPECT_EQ(calls_[0].code, 1017);

  second_ = LogOn(user, changed, &result);
  EXPECT_EQ(result, 0) << Messages();
  EXPECT_GT(second_, 0);
}

}  // namespace
}  // namespace integration
