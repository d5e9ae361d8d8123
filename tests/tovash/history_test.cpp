// What an interactive session may write to its history file: never the
// literal value of a password or of a secret variable.
#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>

#include "built_in_manifest.h"
#include "manifest.h"
#include "session.h"

namespace {

using manifest_support::TheManifest;

TEST(History, SecretsNeverReachTheHistory) {
  struct Case {
    const char* chunk;
    std::optional<std::string> entry;
  };
  const Case cases[] = {
      {"OCILogon(env, err, svc, \"scott\", \"tiger\", \"db\")", "OCILogon(env, err, svc, \"scott\", ***, \"db\")"},
      {"OCIPasswordChange(svc, err, \"scott\", \"old\", \"new\", 0)",
       "OCIPasswordChange(svc, err, \"scott\", ***, ***, 0)"},
      {"OCILogon(env, err, svc, \"u\", $env:PW, \"db\")", "OCILogon(env, err, svc, \"u\", $env:PW, \"db\")"},
      {"OCILogon(env, err, svc, \"u\", pw, \"db\")", "OCILogon(env, err, svc, \"u\", pw, \"db\")"},
      {"var secret text pw = \"hunter2\"", "var secret text pw = ***"},
      {"pw = \"hunter2\"  # again", "pw = ***  # again"},
      {"other = \"visible\"", "other = \"visible\""},
      {"repeat 2\n  OCILogon(env, err, svc, \"u\", \"p\", \"db\")\nend",
       "repeat 2\n  OCILogon(env, err, svc, \"u\", ***, \"db\")\nend"},
      // Lines that do not parse are kept out when they may hold a secret.
      {"OCILogon(env, err, svc, \"u\", \"p", std::nullopt},
      {"var secret text pw = \"unterminated", std::nullopt},
      {"pw = \"unterminated", std::nullopt},
      {"print", "print"},
  };
  const std::set<std::string> secretVariables = {"pw"};
  for (const Case& c : cases) {
    EXPECT_EQ(tovash::HistoryEntry(c.chunk, TheManifest(), secretVariables), c.entry) << c.chunk;
  }
}

}  // namespace
