// Walks a package list forward (installation) or backward (rollback).
#pragma once

#include "PackageList.h"
#include "../base/SystemHeap.h"

class PackageCursor : public HeapAllocated {
public:
    virtual ~PackageCursor() = default;

    virtual void Reset() = 0;
    // The package at the position, moving on; none at the end.
    Package* Next();
    // The package before the position, moving back; none at the start.
    Package* Previous();

protected:
    explicit PackageCursor(const PackageList& list) : list_(list), index_(0) {}

    const PackageList& list_;
    int index_;
};

class ForwardPackageCursor : public PackageCursor {
public:
    explicit ForwardPackageCursor(const PackageList& list) : PackageCursor(list) { Reset(); }
    void Reset() override { index_ = 0; }
};

class ReversePackageCursor : public PackageCursor {
public:
    explicit ReversePackageCursor(const PackageList& list) : PackageCursor(list) { Reset(); }
    void Reset() override { index_ = list_.Count(); }
};
