#include "SystemHeap.h"

void* HeapAllocate(size_t bytes, bool zeroed)
{
    // A request for nothing still gets memory of its own, as operator new would give.
    return HeapAlloc(GetProcessHeap(), zeroed ? HEAP_ZERO_MEMORY : 0, bytes == 0 ? 1 : bytes);
}

void HeapRelease(void* memory)
{
    if (memory != nullptr) {
        HeapFree(GetProcessHeap(), 0, memory);
    }
}
