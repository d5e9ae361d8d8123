// The host's declaration of the plugin's commands, read from
// manifest/commands.json: number, name, parameters and result of each.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tovash {

enum class ParamKind { Longint, Real, String, Text, Date, Time, Blob, Pointer };
enum class Direction { In, Out, InOut };
enum class ResultKind { Longint, String, Blob, None };

struct ParamSpec {
  std::string name;
  ParamKind kind = ParamKind::Longint;
  Direction dir = Direction::In;
  bool secret = false;  // never shown, traced or kept in the history
  std::string about;
};

struct CommandSpec {
  int32_t number = 0;
  std::string name;
  ResultKind result = ResultKind::Longint;
  std::vector<ParamSpec> params;
};

struct Manifest {
  std::vector<CommandSpec> commands;  // in the order of the file

  const CommandSpec* Find(std::string_view name) const;
  const CommandSpec* Find(int32_t number) const;
  // The known command name closest to `name`, for "did you mean" hints.
  std::optional<std::string> Closest(std::string_view name) const;
};

// Parses the manifest text; on failure returns false and says why in `error`.
bool ParseManifest(std::string_view json, Manifest& out, std::string& error);
bool LoadManifest(const std::string& path, Manifest& out, std::string& error);
// The manifest this program was built with.
const char* BuiltInManifest();

std::string_view KindName(ParamKind kind);
std::string_view ResultName(ResultKind kind);
std::string_view DirectionName(Direction dir);
std::optional<ParamKind> ParseParamKind(std::string_view name);

}  // namespace tovash
