// The shell's built-in command manifest, parsed once per test process; a
// manifest that does not parse fails the test that first asks for it.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "manifest.h"

namespace manifest_support {

inline const tovash::Manifest& TheManifest() {
  static const tovash::Manifest manifest = [] {
    tovash::Manifest m;
    std::string error;
    EXPECT_TRUE(tovash::ParseManifest(tovash::BuiltInManifest(), m, error)) << error;
    return m;
  }();
  return manifest;
}

}  // namespace manifest_support
