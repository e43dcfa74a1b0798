// The setup's memory comes from the system's process heap: the program carries no allocator
// of its own (nor the C++ run-time that brings one), and an allocation that fails is a null
// that the caller checks, never an exception.
#pragma once

#include <windows.h>

#include <cstddef>
#include <new>

// Bytes from the process heap, zero-filled when asked; null when they cannot be had.
void* HeapAllocate(size_t bytes, bool zeroed = false);
void HeapRelease(void* memory);

// One object constructed in heap memory; null when the memory cannot be had.
template <typename T, typename... Arguments>
T* HeapNew(Arguments&&... arguments)
{
    void* memory = HeapAllocate(sizeof(T));
    return memory == nullptr ? nullptr : new (memory) T(static_cast<Arguments&&>(arguments)...);
}

template <typename T>
void HeapDelete(T* object)
{
    if (object != nullptr) {
        object->~T();
        HeapRelease(object);
    }
}

// The base of a class with a virtual destructor: the compiler's deleting destructor then
// needs no operator delete of the C++ run-time, and a new of such an object takes heap memory
// (null when there is none) as everything else does.
struct HeapAllocated {
    static void* operator new(size_t bytes) noexcept { return HeapAllocate(bytes); }
    static void operator delete(void* memory) noexcept { HeapRelease(memory); }
};

// An array of a plain type (characters, bytes, pointers), zero-filled; null when the memory
// cannot be had or the size does not fit a size_t.
template <typename T>
T* HeapNewArray(size_t count)
{
    if (count > static_cast<size_t>(-1) / sizeof(T)) {
        return nullptr;
    }
    return static_cast<T*>(HeapAllocate(count * sizeof(T), true));
}
