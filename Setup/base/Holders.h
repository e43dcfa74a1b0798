// Small owners for the handles, libraries and memory the setup takes from the system,
// so that every early return releases what was taken.
#pragma once

#include <windows.h>

#include "SystemHeap.h"
#include "SystemLibrary.h"

// A kernel handle closed with CloseHandle. Process, thread and file handles use it; the
// "invalid" value differs between them (null for processes, INVALID_HANDLE_VALUE for files),
// so both count as empty.
class HandleHolder {
public:
    HandleHolder() = default;
    explicit HandleHolder(HANDLE handle) : handle_(handle) {}
    ~HandleHolder() { Reset(); }
    HandleHolder(const HandleHolder&) = delete;
    HandleHolder& operator=(const HandleHolder&) = delete;

    HANDLE Get() const { return handle_; }
    bool IsValid() const { return handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE; }
    void Reset(HANDLE handle = nullptr)
    {
        if (IsValid()) {
            CloseHandle(handle_);
        }
        handle_ = handle;
    }
    // Gives the handle up without closing it.
    HANDLE Release()
    {
        HANDLE handle = handle_;
        handle_ = nullptr;
        return handle;
    }

private:
    HANDLE handle_ = nullptr;
};

// A library loaded at run time, freed with FreeLibrary.
class LibraryHolder {
public:
    LibraryHolder() = default;
    explicit LibraryHolder(HMODULE module) : module_(module) {}
    ~LibraryHolder() { Reset(); }
    LibraryHolder(const LibraryHolder&) = delete;
    LibraryHolder& operator=(const LibraryHolder&) = delete;

    HMODULE Get() const { return module_; }
    bool IsLoaded() const { return module_ != nullptr; }
    void Reset(HMODULE module = nullptr)
    {
        if (module_ != nullptr) {
            FreeLibrary(module_);
        }
        module_ = module;
    }

    // Looks a function up by name; the caller gives the type it expects.
    template <typename Function>
    Function Find(const char* name) const
    {
        return FindFunction<Function>(module_, name);
    }

private:
    HMODULE module_ = nullptr;
};

// Memory the system allocated for us with LocalAlloc (FormatMessageW's text).
class LocalMemoryHolder {
public:
    LocalMemoryHolder() = default;
    ~LocalMemoryHolder()
    {
        if (memory_ != nullptr) {
            LocalFree(memory_);
        }
    }
    LocalMemoryHolder(const LocalMemoryHolder&) = delete;
    LocalMemoryHolder& operator=(const LocalMemoryHolder&) = delete;

    HLOCAL* Address() { return &memory_; }
    HLOCAL Get() const { return memory_; }

private:
    HLOCAL memory_ = nullptr;
};

// A text buffer of a capacity known only at run time. Allocation never throws: a failed
// allocation leaves the buffer empty and the caller checks IsAllocated.
class TextBuffer {
public:
    TextBuffer() = default;
    explicit TextBuffer(size_t capacity) { Allocate(capacity); }
    ~TextBuffer() { Free(); }
    TextBuffer(const TextBuffer&) = delete;
    TextBuffer& operator=(const TextBuffer&) = delete;

    bool Allocate(size_t capacity)
    {
        Free();
        text_ = HeapNewArray<wchar_t>(capacity);
        if (text_ == nullptr) {
            return false;
        }
        capacity_ = capacity;
        text_[0] = L'\0';
        return true;
    }
    void Free()
    {
        HeapRelease(text_);
        text_ = nullptr;
        capacity_ = 0;
    }
    bool IsAllocated() const { return text_ != nullptr; }
    wchar_t* Get() const { return text_; }
    size_t Capacity() const { return capacity_; }

private:
    wchar_t* text_ = nullptr;
    size_t capacity_ = 0;
};

// A security identifier made with AllocateAndInitializeSid, freed with FreeSid.
class SidHolder {
public:
    SidHolder() = default;
    ~SidHolder()
    {
        if (sid_ != nullptr) {
            FreeSid(sid_);
        }
    }
    SidHolder(const SidHolder&) = delete;
    SidHolder& operator=(const SidHolder&) = delete;

    PSID* Address() { return &sid_; }
    PSID Get() const { return sid_; }

private:
    PSID sid_ = nullptr;
};

// An open registry key, closed with RegCloseKey.
class RegistryKeyHolder {
public:
    RegistryKeyHolder() = default;
    ~RegistryKeyHolder() { Reset(); }
    RegistryKeyHolder(const RegistryKeyHolder&) = delete;
    RegistryKeyHolder& operator=(const RegistryKeyHolder&) = delete;

    // Closes the key now (a key is deleted only once no handle holds it open).
    void Reset()
    {
        if (key_ != nullptr) {
            RegCloseKey(key_);
            key_ = nullptr;
        }
    }

    HKEY* Address() { return &key_; }
    HKEY Get() const { return key_; }

private:
    HKEY key_ = nullptr;
};

// Bytes of a size known only at run time, zero-filled. Allocation never throws: a failed
// allocation leaves the buffer empty and the caller checks IsAllocated.
class ByteBuffer {
public:
    ByteBuffer() = default;
    ~ByteBuffer() { Free(); }
    ByteBuffer(const ByteBuffer&) = delete;
    ByteBuffer& operator=(const ByteBuffer&) = delete;

    bool Allocate(size_t size)
    {
        Free();
        bytes_ = HeapNewArray<unsigned char>(size);
        if (bytes_ == nullptr) {
            return false;
        }
        size_ = size;
        return true;
    }
    void Free()
    {
        HeapRelease(bytes_);
        bytes_ = nullptr;
        size_ = 0;
    }
    bool IsAllocated() const { return bytes_ != nullptr; }
    unsigned char* Get() const { return bytes_; }
    size_t Size() const { return size_; }

private:
    unsigned char* bytes_ = nullptr;
    size_t size_ = 0;
};

// File-system redirection of a 32-bit program on 64-bit Windows, off for the holder's life:
// System32 is then the 64-bit folder, not SysWOW64. It is turned back on however the holder
// goes. The functions are looked up at run time (older Windows lacks them); without them, or
// on 32-bit Windows, nothing changes and IsOff is false. Libraries loaded meanwhile would be
// the 64-bit ones: load what is needed before.
class FileRedirectionOff {
public:
    FileRedirectionOff()
    {
        using DisableFunction = BOOL(WINAPI*)(PVOID*);
        const HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
        auto disable = FindFunction<DisableFunction>(kernel, "Wow64DisableWow64FsRedirection");
        revert_ = FindFunction<RevertFunction>(kernel, "Wow64RevertWow64FsRedirection");
        off_ = disable != nullptr && revert_ != nullptr && disable(&previous_);
    }
    ~FileRedirectionOff()
    {
        if (off_) {
            revert_(previous_);
        }
    }
    FileRedirectionOff(const FileRedirectionOff&) = delete;
    FileRedirectionOff& operator=(const FileRedirectionOff&) = delete;

    bool IsOff() const { return off_; }

private:
    using RevertFunction = BOOL(WINAPI*)(PVOID);
    RevertFunction revert_ = nullptr;
    PVOID previous_ = nullptr;
    bool off_ = false;
};
