// tovash: runs scripts of plugin commands with the test host playing the
// host application.
#include <readline/history.h>
#include <readline/readline.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "manifest.h"
#include "script.h"
#include "platform/platform.h"
#include "session.h"
#include "testhost/test_host.h"

namespace {

#ifndef TOVASH_DEFAULT_ENGINE
#define TOVASH_DEFAULT_ENGINE ""
#endif

constexpr const char* kUsage =
    "usage: tovash [options] [script | -]\n"
    "Runs a script of plugin commands; without a script, reads standard input\n"
    "(an interactive session with line editing and history on a terminal).\n"
    "\n"
    "  --trace            show each host call the plugin makes\n"
    "  --plugin PATH      the plugin library to load (default: the one of this build)\n"
    "  --oci PATH         the OCI library the plugin uses (sets TOVAOCI_OCI_LIBRARY;\n"
    "                     default: TOVAOCI_OCI_LIBRARY, else the embedded engine)\n"
    "  --manifest PATH    read the command declarations from PATH\n"
    "  --leaks            at the end, report host memory and values left behind\n"
    "  -h, --help         this text\n"
    "\n"
    "Interactive history goes to TOVASH_HISTORY or ~/.tovash_history; secret\n"
    "parameters (the passwords of OCILogon and OCIPasswordChange) never do.\n";

struct Options {
  bool trace = false;
  bool leaks = false;
  std::string plugin = TOVASH_DEFAULT_PLUGIN;
  std::string oci;
  std::string manifest;
  std::string script;  // empty or "-": standard input
};

bool ParseOptions(int argc, char** argv, Options& o) {
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto value = [&](std::string& into) {
      if (i + 1 >= argc) {
        std::cerr << "tovash: " << a << " needs a value\n";
        return false;
      }
      into = argv[++i];
      return true;
    };
    if (a == "--trace") o.trace = true;
    else if (a == "--leaks") o.leaks = true;
    else if (a == "--plugin") { if (!value(o.plugin)) return false; }
    else if (a == "--oci") { if (!value(o.oci)) return false; }
    else if (a == "--manifest") { if (!value(o.manifest)) return false; }
    else if (a == "-h" || a == "--help") { std::cout << kUsage; std::exit(0); }
    else if (a.size() > 1 && a[0] == '-' && a != "-") { std::cerr << "tovash: unknown option " << a << "\n" << kUsage; return false; }
    else if (o.script.empty()) o.script = a;
    else { std::cerr << "tovash: only one script at a time\n"; return false; }
  }
  return true;
}

// Tab completion: command names, then the session's variables and the
// statement words.
const tovash::Manifest* gCompletionManifest = nullptr;
const tovash::Session* gCompletionSession = nullptr;

char* CompletionCandidate(const char* text, int state) {
  static std::vector<std::string> matches;
  static size_t next = 0;
  if (state == 0) {
    matches.clear();
    next = 0;
    std::string prefix = text;
    auto consider = [&](const std::string& word) {
      if (word.compare(0, prefix.size(), prefix) == 0) matches.push_back(word);
    };
    for (std::string_view word : tovash::ReservedWords()) consider(std::string(word));
    if (gCompletionManifest != nullptr)
      for (const tovash::CommandSpec& c : gCompletionManifest->commands) consider(c.name);
    if (gCompletionSession != nullptr)
      for (const std::string& name : gCompletionSession->VariableNames()) consider(name);
  }
  if (next >= matches.size()) return nullptr;
  return strdup(matches[next++].c_str());
}

char** Complete(const char* text, int, int) {
  rl_attempted_completion_over = 1;  // no file names
  return rl_completion_matches(text, CompletionCandidate);
}

std::string HistoryPath() {
  if (const char* p = std::getenv("TOVASH_HISTORY")) return p;
  if (const char* home = std::getenv("HOME")) return std::string(home) + "/.tovash_history";
  return "";
}

int Interactive(tovash::Session& session, const tovash::Manifest& manifest) {
  std::string history = HistoryPath();
  gCompletionManifest = &manifest;
  gCompletionSession = &session;
  rl_attempted_completion_function = Complete;
  using_history();
  if (!history.empty() && read_history(history.c_str()) != 0) {
    // No history yet: start a file that only its owner can read.
    int fd = open(history.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    if (fd >= 0) close(fd);
  }
  testhost::Params none;
  std::cout << "tovash: " << testhost::CommandString(103, none) << " - type help, or quit to leave\n";
  int line = 1;
  std::string chunk;
  int chunkStart = 1;
  while (!session.QuitRequested()) {
    char* raw = readline(chunk.empty() ? "tovash> " : "    ...> ");
    if (raw == nullptr) break;
    std::string text = raw;
    std::free(raw);
    if (chunk.empty()) chunkStart = line;
    chunk += (chunk.empty() ? "" : "\n") + text;
    ++line;
    if (tovash::OpenBlocks(chunk) > 0) continue;
    if (chunk.find_first_not_of(" \t") != std::string::npos) {
      session.RunText(chunk, chunkStart);
      if (auto entry = tovash::HistoryEntry(chunk, manifest, session.SecretVariables())) {
        add_history(entry->c_str());
        if (!history.empty()) append_history(1, history.c_str());
      }
    }
    chunk.clear();
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!ParseOptions(argc, argv, options)) return 2;

  tovash::Manifest manifest;
  std::string error;
  bool loaded = options.manifest.empty() ? tovash::ParseManifest(tovash::BuiltInManifest(), manifest, error)
                                         : tovash::LoadManifest(options.manifest, manifest, error);
  if (!loaded) {
    std::cerr << "tovash: " << error << "\n";
    return 2;
  }

  // The plugin reads TOVAOCI_OCI_LIBRARY at its first command.
  if (!options.oci.empty()) {
    tova::platform::SetEnv("TOVAOCI_OCI_LIBRARY", options.oci.c_str());
  } else if (tova::platform::GetEnv("TOVAOCI_OCI_LIBRARY") == nullptr && *TOVASH_DEFAULT_ENGINE != '\0') {
    tova::platform::SetEnv("TOVAOCI_OCI_LIBRARY", TOVASH_DEFAULT_ENGINE);
  }

  void* plugin = tova::platform::OpenLibrary(options.plugin.c_str());
  if (plugin == nullptr) {
    std::cerr << "tovash: cannot load the plugin " << options.plugin << "\n";
    return 2;
  }
  auto entry = reinterpret_cast<testhost::EntryFn>(tova::platform::FindSymbol(plugin, "TovaPack"));
  if (entry == nullptr) {
    std::cerr << "tovash: " << options.plugin << " exports no TovaPack\n";
    return 2;
  }
  testhost::SetEntry(entry);
  if (!testhost::Initialise()) {
    std::cerr << "tovash: the plugin did not answer the initialisation event\n";
    return 2;
  }

  int status = 0;
  {
    tovash::Session session(manifest, std::cout, std::cerr);
    session.SetTrace(options.trace);
    bool fromStdin = options.script.empty() || options.script == "-";
    if (fromStdin && options.script.empty() && isatty(STDIN_FILENO)) {
      status = Interactive(session, manifest);
    } else {
      std::stringstream text;
      if (fromStdin) {
        text << std::cin.rdbuf();
      } else {
        std::ifstream in(options.script, std::ios::binary);
        if (!in) {
          std::cerr << "tovash: cannot read " << options.script << "\n";
          return 2;
        }
        text << in.rdbuf();
      }
      status = session.RunText(text.str()) ? 0 : 1;
    }
    std::cout.flush();
  }

  testhost::Deinitialise();
  if (options.leaks) {
    std::string report = testhost::LeakReport();
    if (!report.empty()) {
      std::cerr << "tovash: left behind:\n" << report;
      if (status == 0) status = 3;
    }
  }
  testhost::Reset();  // frees the variables' host memory
  return status;
}
