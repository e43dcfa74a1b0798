#include "RunResultFile.h"

#include "base/FolderLevels.h"
#include "base/Holders.h"
#include "base/NewFile.h"
#include "base/PathText.h"
#include "base/SetupTexts.h"
#include "base/SystemHeap.h"
#include "base/Text.h"
#include "config/Package.h"
#include "config/PackageList.h"
#include "config/SetupIni.h"
#include "engine/MsiLog.h"
#include "log/SetupLog.h"


namespace {

// The document grows as UTF-16 in a block of the process heap, doubled as it fills, and is
// turned into UTF-8 once, when it is written.
constexpr size_t kFirstDocumentCapacity = 16 * 1024;
constexpr DWORD kReplaceAttempts = 10;
constexpr DWORD kReplaceRetryPauseMs = 1000;

class JsonText {
public:
    JsonText()
        : text_(HeapNewArray<wchar_t>(kFirstDocumentCapacity)),
          capacity_(text_ != nullptr ? kFirstDocumentCapacity : 0),
          used_(0),
          full_(text_ == nullptr)
    {
    }
    ~JsonText() { HeapRelease(text_); }
    JsonText(const JsonText&) = delete;
    JsonText& operator=(const JsonText&) = delete;

    // ASCII only: the document's own words.
    void Raw(const char* text)
    {
        while (*text != '\0') {
            Put(static_cast<wchar_t>(*text++));
        }
    }

    void Text(const wchar_t* text)
    {
        while (*text != L'\0') {
            Put(*text++);
        }
    }

    void Number(unsigned long value)
    {
        wchar_t digits[12];
        FormatText(digits, 12, L"%lu", value);
        Text(digits);
    }

    // A JSON string, or null for a null text.
    void String(const wchar_t* text)
    {
        if (text == nullptr) {
            Raw("null");
            return;
        }
        Put(L'"');
        for (; *text != L'\0'; ++text) {
            if (*text == L'"' || *text == L'\\') {
                Put(L'\\');
                Put(*text);
            } else if (*text < 0x20) {
                wchar_t escaped[8];
                FormatText(escaped, 8, L"\\u%04x", static_cast<unsigned int>(*text));
                Text(escaped);
            } else {
                Put(*text);
            }
        }
        Put(L'"');
    }

    void Bool(bool value) { Raw(value ? "true" : "false"); }

    // The whole document as UTF-8; 0 when it is whole, else the error that kept it out.
    DWORD ToUtf8(ByteBuffer& utf8) const
    {
        if (full_) {
            return ERROR_NOT_ENOUGH_MEMORY;
        }
        const int bytes = WideCharToMultiByte(CP_UTF8, 0, text_, static_cast<int>(used_), nullptr,
                                              0, nullptr, nullptr);
        if (bytes <= 0) {
            return GetLastError();
        }
        if (!utf8.Allocate(static_cast<size_t>(bytes))) {
            return ERROR_NOT_ENOUGH_MEMORY;
        }
        WideCharToMultiByte(CP_UTF8, 0, text_, static_cast<int>(used_),
                            reinterpret_cast<char*>(utf8.Get()), bytes, nullptr, nullptr);
        return ERROR_SUCCESS;
    }

private:
    void Put(wchar_t c)
    {
        if (used_ == capacity_ && !Grow()) {
            full_ = true;
            return;
        }
        text_[used_++] = c;
    }

    bool Grow()
    {
        if (full_) {
            return false;
        }
        wchar_t* larger = HeapNewArray<wchar_t>(capacity_ * 2);
        if (larger == nullptr) {
            return false;
        }
        CopyMemory(larger, text_, used_ * sizeof(wchar_t));
        HeapRelease(text_);
        text_ = larger;
        capacity_ *= 2;
        return true;
    }

    wchar_t* text_;
    size_t capacity_;
    size_t used_;
    bool full_;
};

const char* VerdictOf(PackageOutcome outcome)
{
    switch (outcome) {
    case PackageOutcome::Skipped: return "skipped";
    case PackageOutcome::Installed: return "installed";
    case PackageOutcome::Reinstalled: return "reinstalled";
    case PackageOutcome::Failed: return "failed";
    case PackageOutcome::FailureIgnored: return "failure ignored";
    case PackageOutcome::RolledBack: return "rolled back";
    case PackageOutcome::RollbackFailed: return "rollback failed";
    case PackageOutcome::WaitingForRestart: return "waiting for restart";
    case PackageOutcome::InstalledBeforeRestart: return "installed before restart";
    case PackageOutcome::Removed: return "removed";
    case PackageOutcome::NotPresent: return "not present";
    case PackageOutcome::Kept: return "kept";
    case PackageOutcome::RemovalFailed: return "removal failed";
    case PackageOutcome::NotRun: break;
    }
    return "not run";
}

void WriteResult(JsonText& out, bool ran, unsigned long result)
{
    if (ran) {
        out.Number(result);
    } else {
        out.Raw("null");
    }
}

const char* PinVerdictOf(PinVerdict verdict)
{
    switch (verdict) {
    case PinVerdict::Matches: return "matches";
    case PinVerdict::Differs: return "differs";
    case PinVerdict::CannotBeRead: return "cannot be read";
    case PinVerdict::NotASha256: return "not a sha-256";
    case PinVerdict::NotChecked: break;
    }
    return "not checked";
}

// A pin's verdict and the SHA-256 found, only for a package that has the pin: without it the
// document is what it always was.
void WritePin(JsonText& out, const FilePin& pin, const char* hashField, const char* verdictField)
{
    if (!pin.given) {
        return;
    }
    out.Raw(hashField);
    wchar_t found[kSha256TextCapacity];
    Sha256Text(pin.found, found);
    const bool read = pin.verdict == PinVerdict::Matches || pin.verdict == PinVerdict::Differs;
    out.String(read ? found : nullptr);
    out.Raw(verdictField);
    out.Raw(PinVerdictOf(pin.verdict));
    out.Raw("\"");
}

const char* ClosedAppActionOf(ClosedAppAction action)
{
    switch (action) {
    case ClosedAppAction::Exited: return "exited";
    case ClosedAppAction::Closed: return "closed";
    case ClosedAppAction::Ended: return "ended";
    case ClosedAppAction::LeftRunning: break;
    }
    return "left running";
}

// Only for a package with INSTALL_CLOSE_APPS: every other document is what it always was.
void WriteClosedApps(JsonText& out, const Package& package)
{
    if (!package.closeApps.IsGiven()) {
        return;
    }
    out.Raw(",\"closedApps\":[");
    for (int i = 0; i < package.closedAppCount; ++i) {
        const ClosedApp& app = package.closedApps[i];
        out.Raw(i == 0 ? "{\"image\":" : ",{\"image\":");
        out.String(app.image);
        out.Raw(",\"processId\":");
        out.Number(app.processId);
        out.Raw(",\"action\":\"");
        out.Raw(ClosedAppActionOf(app.action));
        out.Raw("\"}");
    }
    out.Raw("]");
}

void WritePackage(JsonText& out, const Package& package, bool first)
{
    out.Raw(first ? "{\"section\":" : ",{\"section\":");
    out.String(package.section);
    out.Raw(",\"name\":");
    out.String(package.name);
    out.Raw(",\"verdict\":\"");
    out.Raw(VerdictOf(package.outcome));
    out.Raw("\",\"exitCode\":");
    WriteResult(out, package.installRan, package.installResult);
    out.Raw(",\"undoExitCode\":");
    WriteResult(out, package.undoRan, package.undoResult);
    out.Raw(",\"restart\":");
    out.Bool(package.restartAsked);
    // The verbose log of its install command, once that command has run.
    wchar_t msiLog[MAX_PATH];
    const bool logged =
        package.installRan &&
        MsiLogPath(package, package.alreadyInstalled ? RunKind::Reinstall : RunKind::Install, msiLog);
    out.Raw(",\"msiLog\":");
    out.String(logged ? msiLog : nullptr);
    WritePin(out, package.installPin, ",\"sha256\":", ",\"pin\":\"");
    WritePin(out, package.undoPin, ",\"undoSha256\":", ",\"undoPin\":\"");
    WriteClosedApps(out, package);
    out.Raw("}");
}

// The packages SETUP_PRODUCT_NAMES lists, none of them run: read by name only, so that a run
// that has not read its catalogue reads nothing more for the document.
struct ListedPackages {
    JsonText* out;
    bool first;
};

bool WriteListedPackage(void* context, const wchar_t* section)
{
    ListedPackages& listed = *static_cast<ListedPackages*>(context);
    Package package;
    CopyText(package.section, kPackageNameCapacity, section);
    GetSetupIni().ReadSettingString(section, L"PRODUCT_NAME", package.name, kPackageNameCapacity);
    WritePackage(*listed.out, package, listed.first);
    listed.first = false;
    return true;
}

void WritePackages(JsonText& out, const PackageList* packages)
{
    out.Raw(",\"packages\":[");
    if (packages != nullptr && packages->Count() > 0) {
        for (int i = 0; i < packages->Count(); ++i) {
            WritePackage(out, *packages->At(i), i == 0);
        }
    } else {
        wchar_t names[kSettingValueCapacity];
        if (GetSetupIni().ReadSettingString(L"SETUP", L"SETUP_PRODUCT_NAMES", names,
                                            kSettingValueCapacity)) {
            ListedPackages listed = {&out, true};
            SplitPackageNames(names, WriteListedPackage, &listed);
        }
    }
    out.Raw("]");
}

// The refusal's message as shown, without the line end it is logged with.
void WriteRefusal(JsonText& out, const wchar_t* refusal)
{
    if (refusal == nullptr) {
        out.Raw("null");
        return;
    }
    wchar_t message[kRefusalMessageCapacity];
    CopyText(message, kRefusalMessageCapacity, refusal);
    size_t length = TextLength(message);
    while (length > 0 && (message[length - 1] == L'\r' || message[length - 1] == L'\n')) {
        message[--length] = L'\0';
    }
    out.String(message);
}

const char* CatalogueCauseOf(CatalogueFaultKind kind)
{
    switch (kind) {
    case CatalogueFaultKind::MissingKey: return "missing key";
    case CatalogueFaultKind::MissingSection: return "missing section";
    case CatalogueFaultKind::OverrideTooLong: return "override too long";
    case CatalogueFaultKind::TooManyPackages: return "too many packages";
    case CatalogueFaultKind::OutOfMemory: return "out of memory";
    case CatalogueFaultKind::None: break;
    }
    return "unknown";
}

// Only for a run that ended because its catalogue could not be read: every other document is
// what it always was.
void WriteUnreadCatalogue(JsonText& out, const CatalogueFault& fault)
{
    out.Raw(",\"catalogueError\":{\"cause\":\"");
    out.Raw(CatalogueCauseOf(fault.kind));
    out.Raw("\",\"section\":");
    out.String(fault.section[0] != L'\0' ? fault.section : nullptr);
    out.Raw(",\"key\":");
    out.String(fault.key);
    out.Raw("}");
}

// pendingRestart: null when SETUP_PENDING_RESTART is not set (no field), else what was found
// (empty: nothing).
void WriteDocument(JsonText& out, const RunEnd* end, const PackageList* packages,
                   const wchar_t* pendingRestart)
{
    out.Raw(end != nullptr ? "{\"state\":\"ended\",\"exitCode\":"
                           : "{\"state\":\"running\",\"exitCode\":");
    if (end != nullptr) {
        out.Number(static_cast<unsigned long>(end->exitCode));
    } else {
        out.Raw("null");
    }
    out.Raw(",\"restartRequired\":");
    out.Bool(end != nullptr && end->restartRequired);
    out.Raw(",\"restartRequested\":");
    out.Bool(end != nullptr && end->restartRequested);
    out.Raw(",\"refusal\":");
    WriteRefusal(out, end != nullptr ? end->refusal : nullptr);
    out.Raw(",\"log\":");
    const wchar_t* log = GetSetupLog().FinalPath();
    out.String(log[0] != L'\0' ? log : nullptr);
    if (pendingRestart != nullptr) {
        out.Raw(",\"pendingRestart\":");
        out.String(pendingRestart[0] != L'\0' ? pendingRestart : nullptr);
    }
    if (end != nullptr && end->unreadCatalogue != nullptr) {
        WriteUnreadCatalogue(out, *end->unreadCatalogue);
    }
    WritePackages(out, packages);
}

void WriteChain(JsonText& out, bool suspended, bool resumed)
{
    out.Raw(",\"suspended\":");
    out.Bool(suspended);
    out.Raw(",\"resumed\":");
    out.Bool(resumed);
}

// A leftover is deleted only when it holds what this program writes there. A name of the
// same form planted as a link would otherwise have its target deleted where the platform
// follows links on delete (Wine does; Windows deletes the link).
bool HoldsResultDocument(const wchar_t* path)
{
    static const char kStart[] = "{\"state\":\"";
    HandleHolder file(CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
    char start[sizeof(kStart) - 1];
    DWORD read = 0;
    if (!file.IsValid() || !ReadFile(file.Get(), start, sizeof(start), &read, nullptr) ||
        read != sizeof(start)) {
        return false;
    }
    for (size_t i = 0; i < sizeof(start); ++i) {
        if (start[i] != kStart[i]) {
            return false;
        }
    }
    return true;
}

// "<name>.<digits>.tmp" or "<name>.<digits>-<digits>.tmp", as CreateNewFileBeside makes them.
bool IsLeftoverName(const wchar_t* candidate, const wchar_t* name)
{
    const size_t length = TextLength(name);
    wchar_t start[MAX_PATH];
    if (TextLength(candidate) <= length || length >= MAX_PATH) {
        return false;
    }
    CopyText(start, length + 1, candidate);
    if (!TextEqualsIgnoreCase(start, name) || candidate[length] != L'.') {
        return false;
    }
    const wchar_t* c = candidate + length + 1;
    for (int part = 0; part < 2; ++part) {
        const wchar_t* digits = c;
        while (*c >= L'0' && *c <= L'9') {
            ++c;
        }
        if (c == digits) {
            return false;
        }
        if (part == 0 && *c == L'-') {
            ++c;
            continue;
        }
        break;
    }
    return TextEqualsIgnoreCase(c, L".tmp");
}

}  // namespace

RunResultFile::RunResultFile()
    : failureLogged_(false),
      prepared_(false),
      pendingRestartChecked_(false),
      chainNoted_(false),
      suspended_(false),
      resumed_(false)
{
    pendingRestart_[0] = L'\0';
    bool configured = false;
    if (!ReadResultFilePath(path_, MAX_PATH, &configured)) {
        path_[0] = L'\0';
        if (configured) {
            GetSetupLog().LogLine(L"Refused: SETUP_RESULT_FILE is too long for a path once "
                                  L"expanded; no result file is written\r\n");
        }
    }
}

void RunResultFile::NotePendingRestart(const wchar_t* found)
{
    pendingRestartChecked_ = true;
    CopyText(pendingRestart_, kPendingRestartTextCapacity, found);
}

void RunResultFile::NoteAction(bool uninstall)
{
    action_ = uninstall ? "uninstall" : "install";
}

void RunResultFile::NoteChain(bool suspended, bool resumed)
{
    chainNoted_ = true;
    suspended_ = suspended;
    resumed_ = resumed;
}

void RunResultFile::WriteRunning()
{
    Write(nullptr, nullptr);
}

void RunResultFile::WriteEnded(const RunEnd& end, const PackageList* packages)
{
    Write(&end, packages);
}

void RunResultFile::Write(const RunEnd* end, const PackageList* packages)
{
    if (path_[0] == L'\0') {
        return;
    }
    if (!prepared_) {
        prepared_ = true;
        // A log folder on a fresh machine often does not exist yet.
        CreateFolderOfFile(path_);
        RemoveLeftovers();
    }
    ByteBuffer utf8;
    DWORD error = ERROR_SUCCESS;
    {
        JsonText out;
        WriteDocument(out, end, packages,
                      pendingRestartChecked_ ? pendingRestart_ : nullptr);
        if (chainNoted_) {
            WriteChain(out, suspended_, resumed_);
        }
        if (action_ != nullptr) {
            out.Raw(",\"action\":\"");
            out.Raw(action_);
            out.Raw("\"");
        }
        out.Raw("}");
        error = out.ToUtf8(utf8);
    }
    if (error == ERROR_SUCCESS) {
        error = ReplaceWith(utf8);
    }
    if (error != ERROR_SUCCESS && !failureLogged_) {
        failureLogged_ = true;
        SetupLog& log = GetSetupLog();
        log.LogLine(L"The result file cannot be written: %s\r\n", path_);
        log.LogError(error);
    }
}

// Written whole under a name of its own beside the final one, then moved over it in one step,
// so that a reader never sees half a document. A reader that holds the file (a script reading
// it as the run ends) keeps it from being replaced: the move is tried again for a while.
DWORD RunResultFile::ReplaceWith(const ByteBuffer& document)
{
    wchar_t temporary[MAX_PATH];
    HandleHolder file(CreateNewFileBeside(path_, GENERIC_WRITE | DELETE, 0, temporary));
    if (!file.IsValid()) {
        return GetLastError();
    }
    FileIdentity ours = {};
    ReadFileIdentity(file.Get(), ours);
    DWORD error = ERROR_SUCCESS;
    DWORD written = 0;
    if (!WriteFile(file.Get(), document.Get(), static_cast<DWORD>(document.Size()), &written,
                   nullptr)) {
        error = GetLastError();
    } else if (written != document.Size()) {
        error = ERROR_DISK_FULL;
    }
    FlushFileBuffers(file.Get());
    for (DWORD attempt = 0; error == ERROR_SUCCESS; ++attempt) {
        // Another file under the document's name is neither moved into place nor deleted.
        if (!IsFileAt(temporary, ours)) {
            return ERROR_FILE_INVALID;
        }
        // Renamed through its handle, the document itself takes the final name.
        error = RenameOpenFile(file.Get(), path_);
        if (error == ERROR_CALL_NOT_IMPLEMENTED) {
            file.Reset();
            return MoveFileExW(temporary, path_, MOVEFILE_REPLACE_EXISTING) ? ERROR_SUCCESS
                                                                           : GetLastError();
        }
        if (error == ERROR_SUCCESS || attempt + 1 == kReplaceAttempts) {
            break;
        }
        error = ERROR_SUCCESS;
        Sleep(kReplaceRetryPauseMs);
    }
    if (error != ERROR_SUCCESS) {
        DiscardOpenFile(file.Get());
    }
    return error;
}

// A run that was killed leaves its next document beside the final name. Only one run of this
// machine holds the setup lock, and only that run writes here, so every name of that form is
// a leftover of an earlier run.
void RunResultFile::RemoveLeftovers()
{
    wchar_t pattern[MAX_PATH];
    if (!FormatText(pattern, MAX_PATH, L"%s.*.tmp", path_)) {
        return;
    }
    wchar_t folder[MAX_PATH];
    if (!FolderOfPath(path_, folder)) {
        folder[0] = L'\0';
    }
    wchar_t fileName[MAX_PATH];
    CopyText(fileName, MAX_PATH, path_);
    KeepLastPathPart(fileName);

    WIN32_FIND_DATAW found;
    const HANDLE search = FindFirstFileW(pattern, &found);
    if (search == INVALID_HANDLE_VALUE) {
        return;
    }
    do {
        wchar_t leftover[MAX_PATH];
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 &&
            IsLeftoverName(found.cFileName, fileName) &&
            FormatText(leftover, MAX_PATH, L"%s%s%s", folder,
                       folder[0] != L'\0' ? L"\\" : L"", found.cFileName) &&
            HoldsResultDocument(leftover)) {
            DeleteFileW(leftover);
        }
    } while (FindNextFileW(search, &found));
    FindClose(search);
}
