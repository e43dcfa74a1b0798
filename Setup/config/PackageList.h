// The ordered catalogue of packages named by SETUP_PRODUCT_NAMES.
#pragma once

#include "CatalogueFault.h"

struct Package;

constexpr int kPackageListCapacity = 30;

class PackageList {
public:
    PackageList();
    ~PackageList();
    PackageList(const PackageList&) = delete;
    PackageList& operator=(const PackageList&) = delete;

    // True when every named section was read; otherwise the list is left empty and Fault
    // tells why.
    bool LoadPackageList();
    void DestroyPackageList();

    int Count() const { return count_; }
    Package* At(int index) const;

    // The section whose /C arguments were too long for their field, when that refused the
    // catalogue; empty otherwise. The caller tells it (this folder does not log).
    const wchar_t* RefusedOverride() const
    {
        return fault_.kind == CatalogueFaultKind::OverrideTooLong ? fault_.section : L"";
    }
    // What failed the last load; kind None after one that succeeded.
    const CatalogueFault& Fault() const { return fault_; }
    void NoteFault(CatalogueFaultKind kind, const wchar_t* section, const wchar_t* key = nullptr);

    // Appends a package the caller made with HeapNew; the list owns it from then on, also
    // when the list is full, in which case it is released and the result is false.
    bool Adopt(Package* package);

private:
    bool AllocateSlots();

    Package** slots_;
    int count_;
    CatalogueFault fault_;
};

// Splits the names of SETUP_PRODUCT_NAMES at blanks, commas and semicolons; calls the sink
// for each name in order, stopping when it returns false. False when a sink call did.
bool SplitPackageNames(wchar_t* names, bool (*sink)(void* context, const wchar_t* name),
                       void* context);
