// The demo as a user runs it: tovash on examples/demo.tsh through the plugin
// and the embedded engine. The transcript must show the rows the script
// inserted, fetched back 100 at a time, and never the password.
#include <gtest/gtest.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <sys/wait.h>

namespace {

struct RunResult {
  std::string transcript;  // standard output and standard error
  int status = -1;
};

RunResult RunDemo(const std::string& password) {
  setenv("TOVAOCI_ENGINE_USER", "demo", 1);
  setenv("TOVAOCI_ENGINE_PASSWORD", password.c_str(), 1);
  std::string command = std::string("'") + TOVASH_EXE + "' --leaks --plugin '" + TOVASH_PLUGIN + "' --oci '" +
                        TOVASH_ENGINE + "' '" + TOVASH_DEMO + "' 2>&1";
  RunResult r;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return r;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) r.transcript.append(buffer, n);
  int status = pclose(pipe);
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

std::string Real(double v) {
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, end);
}

// The shell's summary of 100 fetched elements: the first three and the last.
template <class F>
std::string Batch(const std::string& name, int first, F value) {
  return "  " + name + "[1..100] = " + value(first) + ", " + value(first + 1) + ", " + value(first + 2) + ", ..., " +
         value(first + 99) + "\n";
}

TEST(Demo, RunsOnTheEngineAndShowsTheRowsItInserted) {
  std::random_device random;
  const std::string password = "pw" + std::to_string(random()) + std::to_string(random());
  RunResult run = RunDemo(password);
  const std::string& t = run.transcript;
  ASSERT_EQ(run.status, 0) << t;
  EXPECT_EQ(t.find(password), std::string::npos) << "the password is shown";
  EXPECT_NE(t.find("OCILogon(env, err, svc, $env:TOVAOCI_ENGINE_USER, ***, \":memory:\") -> 0"), std::string::npos)
      << t;
  EXPECT_EQ(t.find("\nline "), std::string::npos) << "the script reported errors:\n" << t;

  // One array execute inserted rows id k, "item k", price k / 4 for k = 1..1000.
  EXPECT_NE(t.find("OCIStmtExecute(svc, stmt, err, 1000, 0, 0, 0, OCI_DEFAULT) -> 0\n"), std::string::npos) << t;
  EXPECT_NE(t.find("  rows = 1000\n"), std::string::npos) << t;

  // Ten fetches of 100 rows bring them back in order, then no data.
  size_t at = t.find("== the rows back");
  ASSERT_NE(at, std::string::npos) << t;
  for (int batch = 0; batch < 10; ++batch) {
    int first = batch * 100 + 1;
    std::string expected = "OCIStmtFetch(stmt, err, 100) -> 0\n" +
                           Batch("gotIds", first, [](int k) { return std::to_string(k); }) +
                           Batch("gotNames", first, [](int k) { return "\"item " + std::to_string(k) + "\""; }) +
                           Batch("gotPrices", first, [](int k) { return Real(k * 0.25); });
    size_t found = t.find(expected, at);
    ASSERT_NE(found, std::string::npos) << "batch " << batch << " missing:\n" << expected << "in:\n" << t;
    at = found + expected.size();
  }
  EXPECT_EQ(t.find("OCIStmtFetch(stmt, err, 100) -> 100\n", at), at) << t;
  EXPECT_NE(t.find("  count = 1000\n  total = " + Real(0.25 * 1000 * 1001 / 2) + "\n"), std::string::npos) << t;

  // The CLOB comes back as written.
  EXPECT_NE(t.find("readBack = blob(47) \"Written through a LOB locator, read back whole.\""), std::string::npos) << t;

  // Numbers and dates computed by the engine.
  EXPECT_NE(t.find("OCINumberAdd(err, 0.1, 0.2, x) -> 0\n  x = 0.3\n"), std::string::npos) << t;
  EXPECT_NE(t.find("OCIDateAddMonths(err, 2024-01-31, 09:30, 1, day, at) -> 0\n  day = 2024-02-29\n  at = 09:30:00\n"),
            std::string::npos)
      << t;

  // The error arrives through the handler with its ORA text.
  EXPECT_NE(t.find("    handler onError(-1, "), std::string::npos) << t;
  EXPECT_NE(t.find("          code = 942\n          message = \"ORA-00942: table or view does not exist"),
            std::string::npos)
      << t;
  EXPECT_NE(t.find("  -> -1\n"), std::string::npos) << t;
}

}  // namespace
