#pragma once
// A string parameter handed to OCI as text and length, for the number and
// date commands.
#include <cstring>

#include "host/params.h"
#include "oci/oci_types.h"

namespace tova {

struct StringArg {
  char text[kHostStringSize] = {};
  const OraText* pointer = nullptr;
  ub4 length = 0;
};

// Reads string parameter n. With `nullWhenEmpty` an empty string goes to
// OCI as a null pointer, which makes OCI use its default.
inline void ReadStringArg(const CommandParams& params, int n, StringArg& arg, bool nullWhenEmpty) {
  GetStringParam(params, n, arg.text);
  arg.length = static_cast<ub4>(strnlen(arg.text, sizeof arg.text - 1));
  arg.pointer =
      nullWhenEmpty && arg.length == 0 ? nullptr : reinterpret_cast<const OraText*>(arg.text);
}

}  // namespace tova
