// The record of the packages a suite installed, kept under its entry in Programs and Features:
// in the order they were installed, each with what its removal needs (its undo command, its
// detection, the file of the kept copy it uses), so that the uninstall works from the record
// alone, also for a package a later version drops from its settings. A package that was on the
// machine before the suite came is never in it.
#pragma once

#include <windows.h>

#include "KeptCopy.h"
#include "config/PackageList.h"

// The names the kept copy gives its own files (the running program's, kKeptSettingsName): no
// package's file is kept under them.
bool IsOwnKeptName(const wchar_t* name);

// Deletes an entry with its record (the registry deletes no key that has keys under it).
bool DeleteSuiteEntry(HKEY root, const wchar_t* keyPath);

class SuiteRecord {
public:
    SuiteRecord();
    SuiteRecord(const SuiteRecord&) = delete;
    SuiteRecord& operator=(const SuiteRecord&) = delete;

    // Reads the record of an entry; a kept file's source is then keptFolder\name. False when
    // it cannot be read whole (nothing is then taken from it).
    bool ReadRecord(HKEY entry, const wchar_t* keptFolder);
    // Writes the record (the packages not left out), replacing what the entry held.
    bool WriteRecord(HKEY entry, const bool* leftOut = nullptr) const;

    // Adds a copy of the package, or replaces the recorded one of its section (its place kept),
    // with the file the kept copy makes of source (empty: none). False when the record is full.
    bool NotePackage(const Package& package, const wchar_t* source);
    // Whether a package of that section is recorded.
    bool IsRecorded(const wchar_t* section) const;

    int Count() const { return packages_.Count(); }
    Package& At(int index) const { return *packages_.At(index); }
    PackageList& Packages() { return packages_; }
    // The name the package's file has in the kept copy, and where it is copied from; two
    // packages that use one file share its name.
    const wchar_t* KeptName(int index) const { return keptNames_[index]; }
    const wchar_t* KeptSource(int index) const { return keptSources_[index]; }
    // Whether an earlier package of the record keeps the same name (the file is copied once).
    bool IsKeptBefore(int index) const;

private:
    int Find(const wchar_t* section) const;
    // Whether the kept name of that package is one of the kept copy's own, or another's.
    bool IsNameTakenBesides(int index) const;

    PackageList packages_;
    wchar_t keptNames_[kPackageListCapacity][kKeptNameCapacity];
    wchar_t keptSources_[kPackageListCapacity][MAX_PATH];
};
