#pragma once
#include <cstddef>

namespace tova {

// Loads and binds the OCI library by calling OCIEnvCreate once. On a binding
// failure shows the one message the plugin ever shows and returns false.
bool RunReadinessProbe();

// The message for the last binding failure, or an empty text when there was none.
void FormatBindFailure(char* out, std::size_t cap);

}  // namespace tova
