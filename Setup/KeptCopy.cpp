/*
 * Copies files into a folder of their own under the application data of all users or of this user,
 * and clears that folder again. A KeptCopy is used in order: MakeFolder stores the first folder
 * that TakeFolder accepts, KeepFile copies into it, and Discard empties or removes it. A
 * per-machine folder outside Windows 9x is either created with a descriptor that lets only
 * Administrators and SYSTEM write, or, if it exists, must pass a test of its owner and access
 * list. folder_ is empty while no folder is held, and made_ tells whether the object created it.
 */
#include "KeptCopy.h"

#include "base/Holders.h"
#include "base/PathText.h"
#include "base/SetupTexts.h"
#include "base/SystemLibrary.h"
#include "base/Text.h"
#include "log/SetupLog.h"

#include <cstring>

namespace {

constexpr int kCommonAppData = 0x0023;  // CSIDL_COMMON_APPDATA
constexpr int kLocalAppData = 0x001c;   // CSIDL_LOCAL_APPDATA

// The rights that change a folder or what it holds.
constexpr DWORD kWritingRights = FILE_WRITE_DATA | FILE_APPEND_DATA | FILE_WRITE_EA |
                                 FILE_DELETE_CHILD | FILE_WRITE_ATTRIBUTES | DELETE | WRITE_DAC |
                                 WRITE_OWNER | GENERIC_WRITE | GENERIC_ALL | MAXIMUM_ALLOWED;

// S-1-5-32-544, S-1-5-18, S-1-5-32-545 and S-1-3-0 (the creator of what is made in the folder,
// the run's own rights then) in their binary form.
const unsigned char kAdministrators[] = {1, 2, 0, 0, 0, 0, 0, 5, 32, 0, 0, 0, 0x20, 2, 0, 0};
const unsigned char kSystem[] = {1, 1, 0, 0, 0, 0, 0, 5, 18, 0, 0, 0};
const unsigned char kUsers[] = {1, 2, 0, 0, 0, 0, 0, 5, 32, 0, 0, 0, 0x21, 2, 0, 0};
const unsigned char kCreatorOwner[] = {1, 1, 0, 0, 0, 0, 0, 3, 0, 0, 0, 0};

// The second byte of an identifier counts its sub-authorities, so a longer one that begins with
// the same values does not match.
bool IsSid(const void* sid, const unsigned char* known, size_t size)
{
    return sid != nullptr && std::memcmp(sid, known, size) == 0;
}

bool IsAdministratorsOrSystem(const void* sid)
{
    return IsSid(sid, kAdministrators, sizeof(kAdministrators)) ||
           IsSid(sid, kSystem, sizeof(kSystem));
}

// The folder the system keeps for all users' (or this user's local) application data.
bool ApplicationDataFolder(bool perMachine, wchar_t* folder)
{
    using FolderPathFunction = HRESULT(WINAPI*)(HWND, int, HANDLE, DWORD, LPWSTR);
    // Looked up at run time: where shell32.dll lacks the function the result is false, and the
    // program itself still loads.
    LibraryHolder shell(LoadSystemLibrary(L"shell32.dll"));
    const auto folderPath = shell.Find<FolderPathFunction>("SHGetFolderPathW");
    folder[0] = L'\0';
    return folderPath != nullptr &&
           folderPath(nullptr, perMachine ? kCommonAppData : kLocalAppData, nullptr, 0, folder) ==
               S_OK &&
           folder[0] != L'\0';
}

bool IsFolderTrusted(const wchar_t* path)
{
    ByteBuffer descriptor;
    DWORD needed = 0;
    const SECURITY_INFORMATION asked = OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION;
    // The call without a buffer is expected to fail and only fills in the size. If the descriptor
    // cannot be read, needed stays 0 and the folder counts as not trusted.
    GetFileSecurityW(path, asked, nullptr, 0, &needed);
    return needed != 0 && descriptor.Allocate(needed) &&
           GetFileSecurityW(path, asked, descriptor.Get(), needed, &needed) &&
           IsTrustedFolderDescriptor(descriptor.Get());
}

// Empties a folder of the files directly in it: a trusted folder left by a run that failed.
bool EmptyFolder(const wchar_t* folder)
{
    wchar_t pattern[MAX_PATH];
    if (!FormatText(pattern, MAX_PATH, L"%s\\*", folder)) {
        return false;
    }
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW(pattern, &found);
    if (search == INVALID_HANDLE_VALUE) {
        return GetLastError() == ERROR_FILE_NOT_FOUND;
    }
    bool emptied = true;
    do {
        // Subfolders are not entered or deleted; one is enough to make the result false, because
        // the folder is then not empty.
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            if (!TextEqualsIgnoreCase(found.cFileName, L".") &&
                !TextEqualsIgnoreCase(found.cFileName, L"..")) {
                emptied = false;
            }
            continue;
        }
        wchar_t file[MAX_PATH];
        // The earlier result stands last, so that each further file is still deleted after one has
        // failed, while the failure is kept.
        emptied = FormatText(file, MAX_PATH, L"%s\\%s", folder, found.cFileName) &&
                  DeleteFileW(file) && emptied;
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return emptied;
}

}  // namespace

bool BuildKeptFolderDescriptor(void* buffer, DWORD capacity, DWORD* size)
{
    *size = 0;
    // Absolute form first: the owner and the list, then made self-relative into the buffer.
    SECURITY_DESCRIPTOR absolute;
    if (!InitializeSecurityDescriptor(&absolute, SECURITY_DESCRIPTOR_REVISION)) {
        return false;
    }
    // The security functions take pointers to writable data, so they get copies of the constant
    // identifiers. The absolute descriptor only points to the owner and the list, which must
    // therefore live until MakeSelfRelativeSD has copied them.
    unsigned char administrators[sizeof(kAdministrators)];
    unsigned char system[sizeof(kSystem)];
    unsigned char users[sizeof(kUsers)];
    std::memcpy(administrators, kAdministrators, sizeof(administrators));
    std::memcpy(system, kSystem, sizeof(system));
    std::memcpy(users, kUsers, sizeof(users));
    alignas(DWORD) unsigned char list[256];
    const DWORD inherited = OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE;
    // The entries are inheritable, so files created in the folder later get the same rights. The
    // list is marked protected because entries inherited from the parent folder could otherwise
    // add rights for others.
    if (!InitializeAcl(reinterpret_cast<ACL*>(list), sizeof(list), ACL_REVISION) ||
        !AddAccessAllowedAceEx(reinterpret_cast<ACL*>(list), ACL_REVISION, inherited,
                               FILE_ALL_ACCESS, administrators) ||
        !AddAccessAllowedAceEx(reinterpret_cast<ACL*>(list), ACL_REVISION, inherited,
                               FILE_ALL_ACCESS, system) ||
        !AddAccessAllowedAceEx(reinterpret_cast<ACL*>(list), ACL_REVISION, inherited,
                               FILE_GENERIC_READ | FILE_GENERIC_EXECUTE, users) ||
        !SetSecurityDescriptorOwner(&absolute, administrators, FALSE) ||
        !SetSecurityDescriptorDacl(&absolute, TRUE, reinterpret_cast<ACL*>(list), FALSE) ||
        !SetSecurityDescriptorControl(&absolute, SE_DACL_PROTECTED, SE_DACL_PROTECTED)) {
        return false;
    }
    DWORD length = capacity;
    // length goes in as the buffer's capacity and comes back as the bytes used; on failure the
    // caller's size stays 0.
    if (!MakeSelfRelativeSD(&absolute, buffer, &length)) {
        return false;
    }
    *size = length;
    return true;
}

bool IsTrustedFolderDescriptor(const void* descriptor)
{
    auto* security = const_cast<void*>(descriptor);
    PSID owner = nullptr;
    BOOL ownerDefaulted = FALSE;
    // An owner can rewrite the access list whatever its entries say, so the owner is checked
    // before the list.
    if (!GetSecurityDescriptorOwner(security, &owner, &ownerDefaulted) ||
        !IsAdministratorsOrSystem(owner)) {
        return false;
    }
    BOOL present = FALSE;
    BOOL defaulted = FALSE;
    ACL* list = nullptr;
    // A missing or null list grants everyone full access and is refused. A list without entries
    // grants nothing and passes.
    if (!GetSecurityDescriptorDacl(security, &present, &list, &defaulted) || !present ||
        list == nullptr) {
        return false;
    }
    for (DWORD i = 0; i < list->AceCount; ++i) {
        void* entry = nullptr;
        if (!GetAce(list, i, &entry)) {
            return false;
        }
        const auto* header = static_cast<const ACE_HEADER*>(entry);
        // A denying entry only takes rights away, so it cannot make the folder writable for
        // others.
        if (header->AceType == ACCESS_DENIED_ACE_TYPE) {
            continue;
        }
        if (header->AceType != ACCESS_ALLOWED_ACE_TYPE) {
            // An entry of a kind not read here (a callback or object entry) may grant anything.
            return false;
        }
        const auto* allowed = static_cast<const ACCESS_ALLOWED_ACE*>(entry);
        const void* sid = &allowed->SidStart;
        // One writing right is enough to refuse. Users with read and execute (0x1200A9) share no
        // bit with kWritingRights and pass; with FILE_APPEND_DATA (4) added they do not.
        if ((allowed->Mask & kWritingRights) != 0 && !IsAdministratorsOrSystem(sid) &&
            !IsSid(sid, kCreatorOwner, sizeof(kCreatorOwner))) {
            return false;
        }
    }
    return true;
}

bool KeptFolderName(bool perMachine, const wchar_t* suiteCode, wchar_t* path)
{
    wchar_t base[MAX_PATH];
    return ApplicationDataFolder(perMachine, base) &&
           FormatText(path, MAX_PATH, L"%s\\%s %s", base, CaptionText(), suiteCode);
}

KeptCopy::KeptCopy() : made_(false)
{
    folder_[0] = L'\0';
}

bool KeptCopy::TakeFolder(const wchar_t* path, bool perMachine, bool windows9x)
{
    // Windows 9x has no file security, and a per-user folder takes the rights of the user's own
    // application data folder.
    const bool secured = perMachine && !windows9x;
    alignas(DWORD) unsigned char descriptor[512];
    DWORD size = 0;
    SECURITY_ATTRIBUTES attributes = {sizeof(attributes), descriptor, FALSE};
    if (secured && !BuildKeptFolderDescriptor(descriptor, sizeof(descriptor), &size)) {
        return false;
    }
    // Creation is tried before any check, so no one can slip a folder in between the two, and the
    // descriptor applies from the moment the folder exists.
    if (CreateDirectoryW(path, secured ? &attributes : nullptr)) {
        made_ = true;
        return true;
    }
    if (GetLastError() != ERROR_ALREADY_EXISTS) {
        return false;
    }
    // A folder someone made first is passed over unless only Administrators and SYSTEM can
    // change it; then it is a kept folder a run left, emptied for this one.
    if (secured && !IsFolderTrusted(path)) {
        GetSetupLog().LogLine(L"[Info] Not used for the kept copy: %s (others may write it)\r\n",
                              path);
        return false;
    }
    // A file of that name is refused, and so is a junction or other reparse point: emptying it
    // would delete files in the place it leads to. Hence the test comes before EmptyFolder.
    const DWORD attributesNow = GetFileAttributesW(path);
    return attributesNow != INVALID_FILE_ATTRIBUTES &&
           (attributesNow & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) ==
               FILE_ATTRIBUTE_DIRECTORY &&
           EmptyFolder(path);
}

bool KeptCopy::MakeFolder(bool perMachine, bool windows9x, const wchar_t* suiteCode,
                          const wchar_t* avoid)
{
    wchar_t name[MAX_PATH];
    if (!KeptFolderName(perMachine, suiteCode, name)) {
        GetSetupLog().LogLine(L"The folder for the kept copy cannot be had\r\n");
        return false;
    }
    // The names tried are the plain one, then the same with ".2" up to ".9", so one unusable
    // folder does not end the attempt.
    for (int n = 1; n <= 9; ++n) {
        wchar_t path[MAX_PATH];
        if (!(n == 1 ? CopyTextWhole(path, MAX_PATH, name)
                     : FormatText(path, MAX_PATH, L"%s.%d", name, n))) {
            // A name too long for the buffer ends the search, as the later suffixes are no
            // shorter.
            break;
        }
        // The caller's folder to avoid is skipped before TakeFolder, which might otherwise empty
        // it.
        if (avoid != nullptr && TextEqualsIgnoreCase(path, avoid)) {
            continue;
        }
        if (TakeFolder(path, perMachine, windows9x)) {
            CopyText(folder_, MAX_PATH, path);
            return true;
        }
    }
    GetSetupLog().LogLine(L"No folder for the kept copy could be made: %s\r\n", name);
    return false;
}

bool KeptCopy::KeepFile(const wchar_t* source, const wchar_t* name)
{
    wchar_t target[MAX_PATH];
    SetupLog& log = GetSetupLog();
    if (folder_[0] == L'\0' || !FormatText(target, MAX_PATH, L"%s\\%s", folder_, name)) {
        log.LogLine(L"Cannot be kept: %s\r\n", source);
        return false;
    }
    // Sharing for reading only: the open fails while another program has the file open for
    // writing, and none can start to write it during the copy.
    HandleHolder from(CreateFileW(source, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!from.IsValid()) {
        log.LogLine(L"Cannot be kept: %s\r\n", source);
        log.LogError(GetLastError());
        return false;
    }
    // CREATE_NEW never overwrites: keeping a second file under the same name fails and leaves the
    // first copy as it was.
    HandleHolder to(CreateFileW(target, GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!to.IsValid()) {
        log.LogLine(L"Cannot be kept: %s as %s\r\n", source, target);
        log.LogError(GetLastError());
        return false;
    }
    unsigned char block[8192];
    DWORD read = 0;
    for (;;) {
        if (!ReadFile(from.Get(), block, sizeof(block), &read, nullptr)) {
            break;
        }
        // A read of 0 bytes is the end of the file, so an empty source gives an empty copy and
        // counts as kept.
        if (read == 0) {
            log.LogLine(L"[Info] Kept: %s\r\n", target);
            return true;
        }
        DWORD written = 0;
        if (!WriteFile(to.Get(), block, read, &written, nullptr) || written != read) {
            break;
        }
    }
    // The error is taken first, since the calls after it can change it. The target is open without
    // sharing, so its handle must be closed before the partial copy can be deleted.
    const DWORD error = GetLastError();
    to.Reset();
    DeleteFileW(target);
    log.LogLine(L"Cannot be kept: %s as %s\r\n", source, target);
    log.LogError(error);
    return false;
}

void KeptCopy::Discard()
{
    if (folder_[0] == L'\0') {
        return;
    }
    // A folder that was already there is only emptied and stays in place. Forgetting the path
    // afterwards makes a second call do nothing and a later KeepFile fail.
    if (made_) {
        RemoveKeptFolder(folder_);
    } else {
        EmptyFolder(folder_);
    }
    folder_[0] = L'\0';
}

bool RemoveKeptFolder(const wchar_t* folder)
{
    // RemoveDirectoryW takes only an empty folder, so it is not tried when something remains;
    // files already deleted by then stay deleted.
    return EmptyFolder(folder) && RemoveDirectoryW(folder);
}
