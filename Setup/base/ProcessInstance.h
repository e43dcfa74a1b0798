// The process-wide single instances (command line, settings file, log).
//
// Each lives in static storage without a destructor of its own and is constructed on first
// request, when its teardown is registered to run at normal process exit. The runtime runs
// those teardowns in the reverse order of registration, so the instances go in the reverse
// order of their creation: the log, created after the command line, is closed before the
// command line is released.
#pragma once

#include <cstdlib>
#include <new>

template <typename T, void (*Teardown)(T&)>
T& ProcessInstance()
{
    alignas(T) static unsigned char storage[sizeof(T)];
    static T* instance = nullptr;
    if (instance == nullptr) {
        instance = new (storage) T();
        std::atexit([] { Teardown(*instance); });
    }
    return *instance;
}
