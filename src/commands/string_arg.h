#pragma once
// Texts of the number and date commands: string parameters handed to OCI as
// text and length, and texts OCI writes back into a string parameter.
#include <cstring>

#include "host/params.h"
#include "oci/oci_types.h"

namespace tova {

struct StringArg {
  char text[kHostStringSize] = {};
  ub4 length = 0;
  bool null = false;  // goes to OCI as a null pointer

  const OraText* pointer() const { return null ? nullptr : reinterpret_cast<const OraText*>(text); }
};

// Reads string parameter n. With `nullWhenEmpty` an empty string goes to
// OCI as a null pointer, which makes OCI use its default.
inline StringArg ReadStringArg(const CommandParams& params, int n, bool nullWhenEmpty) {
  StringArg arg;
  GetStringParam(params, n, arg.text);
  arg.length = static_cast<ub4>(strnlen(arg.text, sizeof arg.text - 1));
  arg.null = nullWhenEmpty && arg.length == 0;
  return arg;
}

// A text that OCI writes, with room for 256 bytes told to OCI as the size
// and one more for the terminator.
struct TextOut {
  static constexpr ub4 kCapacity = 256;
  char text[kCapacity + 1] = {};
  ub4 size = kCapacity;

  OraText* buffer() { return reinterpret_cast<OraText*>(text); }
};

// Ends the text at the size OCI gave, cut to the 255 characters a string
// parameter holds, and writes it into string parameter n.
inline void WriteTextOut(CommandParams& params, int n, TextOut& out) {
  out.text[out.size < kHostStringMaxChars ? out.size : kHostStringMaxChars] = '\0';
  SetStringParam(params, n, out.text);
}

}  // namespace tova
