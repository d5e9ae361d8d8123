#include "commands/command_memory.h"

#include <cstdlib>

namespace tova {
namespace {
int gAllocationsLeft = -1;
}  // namespace

void* CommandAlloc(std::size_t size) {
  if (gAllocationsLeft == 0) return nullptr;
  if (gAllocationsLeft > 0) --gAllocationsLeft;
  return std::malloc(size);
}

void CommandFree(void* block) { std::free(block); }

void FailCommandAllocationsAfter(int n) { gAllocationsLeft = n < 0 ? -1 : n; }

}  // namespace tova
