/*
 * Builds the catalogue from SETUP_PRODUCT_NAMES: the value is split in place, and each name goes
 * to a sink that makes a package, reads its section and hands it to the list. The first name that
 * fails ends the split, and the load then destroys what was gathered, so that no partly read
 * catalogue is installed from.
 */
#include "PackageList.h"

#include "Package.h"
#include "SetupIni.h"

#include "../base/SystemHeap.h"
#include "../base/Text.h"

namespace {

bool IsNameDelimiter(wchar_t c)
{
    return c == L' ' || c == L',' || c == L';';
}

bool ReadOnePackage(void* context, const wchar_t* name)
{
    PackageList& list = *static_cast<PackageList*>(context);
    if (list.Count() >= kPackageListCapacity) {
        list.NoteFault(CatalogueFaultKind::TooManyPackages, name);
        return false;
    }
    Package* package = HeapNew<Package>();
    if (package == nullptr) {
        list.NoteFault(CatalogueFaultKind::OutOfMemory, name);
        return false;
    }
    if (!package->ReadPackage(name)) {
        // An override that does not fit leaves missingKey null, so it must be told apart before
        // the missing-key case.
        if (package->overrideRefused) {
            list.NoteFault(CatalogueFaultKind::OverrideTooLong, name);
        } else if (!GetSetupIni().HasSettingsSection(name)) {
            // Asked only now: a section that is read has entries.
            list.NoteFault(CatalogueFaultKind::MissingSection, name);
        } else {
            list.NoteFault(CatalogueFaultKind::MissingKey, name, package->missingKey);
        }
        HeapDelete(package);
        return false;
    }
    // Adopt releases the package itself when it fails, so it must not be deleted here.
    return list.Adopt(package);
}

}  // namespace

bool SplitPackageNames(wchar_t* names, bool (*sink)(void* context, const wchar_t* name),
                       void* context)
{
    wchar_t* cursor = names;
    for (;;) {
        while (*cursor != L'\0' && IsNameDelimiter(*cursor)) {
            ++cursor;
        }
        if (*cursor == L'\0') {
            // Delimiters alone, or after the last name, give no empty name and count as success.
            return true;
        }
        wchar_t* start = cursor;
        while (*cursor != L'\0' && !IsNameDelimiter(*cursor)) {
            ++cursor;
        }
        // Noted before the delimiter is overwritten by the zero that ends the name. For "A;B" more
        // is true at the semicolon, the sink gets "A" and the cursor steps on to "B"; there more
        // is false, and stepping on would leave the string.
        const bool more = *cursor != L'\0';
        *cursor = L'\0';
        if (!sink(context, start)) {
            return false;
        }
        if (!more) {
            return true;
        }
        ++cursor;
    }
}

PackageList::PackageList() : slots_(nullptr), count_(0) {}

void PackageList::NoteFault(CatalogueFaultKind kind, const wchar_t* section, const wchar_t* key)
{
    fault_.Note(kind, section, key);
}

PackageList::~PackageList()
{
    DestroyPackageList();
}

bool PackageList::AllocateSlots()
{
    slots_ = HeapNewArray<Package*>(kPackageListCapacity);
    if (slots_ == nullptr) {
        return false;
    }
    for (int i = 0; i < kPackageListCapacity; ++i) {
        slots_[i] = nullptr;
    }
    return true;
}

bool PackageList::LoadPackageList()
{
    fault_.Note(CatalogueFaultKind::None, L"", nullptr);
    wchar_t names[kSettingValueCapacity];
    if (!GetSetupIni().ReadSettingString(L"SETUP", L"SETUP_PRODUCT_NAMES", names,
                                         kSettingValueCapacity)) {
        NoteFault(CatalogueFaultKind::MissingKey, L"SETUP", L"SETUP_PRODUCT_NAMES");
        return false;
    }
    if (slots_ == nullptr && !AllocateSlots()) {
        NoteFault(CatalogueFaultKind::OutOfMemory, L"");
        return false;
    }
    if (!SplitPackageNames(names, ReadOnePackage, this)) {
        // The fault is kept apart from the slots and outlives them, so the caller can still read
        // it.
        DestroyPackageList();
        return false;
    }
    return true;
}

bool PackageList::Adopt(Package* package)
{
    if ((slots_ == nullptr && !AllocateSlots()) || count_ >= kPackageListCapacity) {
        HeapDelete(package);
        return false;
    }
    slots_[count_] = package;
    ++count_;
    return true;
}

Package* PackageList::At(int index) const
{
    if (slots_ == nullptr || index < 0 || index >= count_) {
        return nullptr;
    }
    return slots_[index];
}

void PackageList::DestroyPackageList()
{
    if (slots_ == nullptr) {
        return;
    }
    for (int i = 0; i < count_; ++i) {
        HeapDelete(slots_[i]);
    }
    HeapRelease(slots_);
    // With the pointer null a second call, such as the destructor's, does nothing, and a later
    // load allocates anew.
    slots_ = nullptr;
    count_ = 0;
}
