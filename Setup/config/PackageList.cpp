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
        return false;
    }
    Package* package = HeapNew<Package>();
    if (package == nullptr) {
        return false;
    }
    if (!package->ReadPackage(name)) {
        if (package->overrideRefused) {
            list.NoteRefusedOverride(name);
        }
        HeapDelete(package);
        return false;
    }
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
            return true;
        }
        wchar_t* start = cursor;
        while (*cursor != L'\0' && !IsNameDelimiter(*cursor)) {
            ++cursor;
        }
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

PackageList::PackageList() : slots_(nullptr), count_(0)
{
    refusedOverride_[0] = L'\0';
}

void PackageList::NoteRefusedOverride(const wchar_t* section)
{
    CopyText(refusedOverride_, kSettingValueCapacity, section);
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
    wchar_t names[kSettingValueCapacity];
    if (!GetSetupIni().ReadSettingString(L"SETUP", L"SETUP_PRODUCT_NAMES", names,
                                         kSettingValueCapacity)) {
        return false;
    }
    if (slots_ == nullptr && !AllocateSlots()) {
        return false;
    }
    if (!SplitPackageNames(names, ReadOnePackage, this)) {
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
    slots_ = nullptr;
    count_ = 0;
}
