#pragma once
// Helpers shared by the environment, connection, attribute and describe
// command families.
#include <cstdint>

#include "host/params.h"
#include "registry/handle_records.h"

namespace tova {

// An OCI status counts as success when, read unsigned, it is below 2
// (OCI_SUCCESS or OCI_SUCCESS_WITH_INFO).
inline bool OciSucceeded(int32_t status) { return static_cast<uint32_t>(status) < 2; }

// Gives a pointer that OCI handed out its id, writes the id into parameter n
// and records its kind and parent. A null pointer gives id 0 and no record.
HandleId RecordNewHandle(CommandParams& params, int n, const void* pointer, int32_t kind,
                         HandleId parentId);

// Reads text parameter n into buffer (cut to capacity - 1 characters) and
// returns its length in bytes without the terminator.
uint32_t ReadTextParam(const CommandParams& params, int n, char* buffer, std::size_t capacity);

}  // namespace tova
