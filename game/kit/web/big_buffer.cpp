// A page's memory is one flat array: there is nothing to map.
#include "kit/big_buffer.h"

namespace kit {

void* AllocateBigBuffer(size_t bytes) { return ::operator new(bytes); }
void FreeBigBuffer(void* buffer, size_t) { ::operator delete(buffer); }

}  // namespace kit
