// BFILEs through the plugin: a directory alias names a folder, and a file
// name reaches only the plain files inside it.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "integration_fixture.h"

namespace integration {
namespace {

class BfileOnEngine : public PluginOnEngine {
 protected:
  void SetUp() override {
    std::random_device rd;
    root_ = std::filesystem::temp_directory_path() /
            ("tova-integration-files-" + std::to_string(rd()) + "-" + std::to_string(rd()));
    std::filesystem::create_directories(root_ / "docs" / "sub");
    Write(root_ / "docs" / "note.txt", "a note for the host");
    Write(root_ / "docs" / "sub" / "deeper.txt", "below the folder");
    Write(root_ / "secret.txt", "outside the folder");
    setenv("TOVAOCI_ENGINE_DIRECTORIES", ("DOCS=" + (root_ / "docs").string()).c_str(), 1);
    PluginOnEngine::SetUp();
  }

  void TearDown() override {
    PluginOnEngine::TearDown();
    unsetenv("TOVAOCI_ENGINE_DIRECTORIES");
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }

  static void Write(const std::filesystem::path& file, const std::string& text) { std::ofstream(file) << text; }

  std::filesystem::path root_;
};

TEST_F(BfileOnEngine, FileNamesReachOnlyPlainFilesOfTheirFolder) {
  struct Case {
    std::string alias, name;
    std::string content;  // empty: the file is not reached
  };
  const std::vector<Case> cases = {
      {"DOCS", "note.txt", "a note for the host"},
      {"docs", "note.txt", "a note for the host"},  // aliases ignore case
      {"DOCS", "../secret.txt", ""},
      {"DOCS", "sub/deeper.txt", ""},
      {"DOCS", "sub/../note.txt", ""},
      {"DOCS", "..", ""},
      {"DOCS", (root_ / "secret.txt").string(), ""},
      {"DOCS", "missing.txt", ""},
      {"OTHER", "note.txt", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.alias + " " + c.name);
    calls_.clear();
    const int32_t file = NewDescriptor(OCI_DTYPE_FILE);
    Params name;
    name.Longint(env_).Longint(error_).Longint(file).String(c.alias).String(c.name);
    const int32_t named = Command(48, name);
    ASSERT_EQ(name.LongintAt(3), file);
    if (named != 0) {
      // Refusing the name at once is as good as refusing the file later.
      EXPECT_TRUE(c.content.empty()) << Messages();
      EXPECT_EQ(FreeDescriptor(file), 0);
      continue;
    }

    Params exists;
    exists.Longint(service_).Longint(error_).Longint(file).Longint(-1);
    const int32_t existsResult = Command(38, exists);
    Params open;
    open.Longint(service_).Longint(error_).Longint(file).Longint(OCI_FILE_READONLY);
    const int32_t opened = Command(49, open);
    if (c.content.empty()) {
      EXPECT_TRUE(existsResult != 0 || exists.LongintAt(4) == 0);
      EXPECT_NE(opened, 0);
      EXPECT_FALSE(calls_.empty());
      EXPECT_EQ(FreeDescriptor(file), 0);
    } else {
      EXPECT_EQ(existsResult, 0) << Messages();
      EXPECT_EQ(exists.LongintAt(4), 1);
      ASSERT_EQ(opened, 0) << Messages();
      Params read;
      read.Longint(service_).Longint(error_).Longint(file).Longint(1).NullBlob();
      EXPECT_EQ(Command(32, read), 0) << Messages();
      const std::vector<uint8_t> bytes = read.BlobAt(5);
      EXPECT_EQ(std::string(bytes.begin(), bytes.end()), c.content);
      Params close;
      close.Longint(service_).Longint(error_).Longint(file);
      EXPECT_EQ(Command(39, close), 0) << Messages();  // gives up the id; the environment frees the locator
    }
  }
}

}  // namespace
}  // namespace integration
