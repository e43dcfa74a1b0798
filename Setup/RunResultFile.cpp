#include "RunResultFile.h"

#include "FolderLevels.h"
#include "Holders.h"
#include "SystemHeap.h"
#include "Text.h"
#include "config/Package.h"
#include "config/PackageList.h"
#include "config/SetupIni.h"
#include "engine/MsiLog.h"
#include "log/SetupLog.h"


namespace {

// The document grows as UTF-16 in one block of the process heap and is turned into UTF-8
// once, when it is written. A document that outgrows the block is not written at all.
constexpr size_t kDocumentCapacity = 64 * 1024;

class JsonText {
public:
    JsonText() : text_(HeapNewArray<wchar_t>(kDocumentCapacity)), used_(0), full_(text_ == nullptr) {}
    ~JsonText() { HeapDelete(text_); }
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

    // The whole document as UTF-8 into the file; false when it is not whole.
    bool WriteTo(HANDLE file) const
    {
        if (full_) {
            return false;
        }
        const int bytes = WideCharToMultiByte(CP_UTF8, 0, text_, static_cast<int>(used_), nullptr,
                                              0, nullptr, nullptr);
        ByteBuffer utf8;
        if (bytes <= 0 || !utf8.Allocate(static_cast<size_t>(bytes))) {
            return false;
        }
        WideCharToMultiByte(CP_UTF8, 0, text_, static_cast<int>(used_),
                            reinterpret_cast<char*>(utf8.Get()), bytes, nullptr, nullptr);
        DWORD written = 0;
        return WriteFile(file, utf8.Get(), static_cast<DWORD>(bytes), &written, nullptr) &&
               written == static_cast<DWORD>(bytes);
    }

private:
    void Put(wchar_t c)
    {
        if (used_ == kDocumentCapacity) {
            full_ = true;
            return;
        }
        text_[used_++] = c;
    }

    wchar_t* text_;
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
    case PackageOutcome::NotRun: break;
    }
    return "not run";
}

void WriteResult(JsonText& out, unsigned long result)
{
    if (result == kNoResult) {
        out.Raw("null");
    } else {
        out.Number(result);
    }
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
    WriteResult(out, package.installResult);
    out.Raw(",\"undoExitCode\":");
    WriteResult(out, package.undoResult);
    out.Raw(",\"restart\":");
    out.Bool(package.restartAsked);
    // The verbose log of its install command, once that command has run.
    wchar_t msiLog[MAX_PATH];
    const bool logged =
        package.installResult != kNoResult &&
        MsiLogPath(package, package.alreadyInstalled ? RunKind::Reinstall : RunKind::Install, msiLog);
    out.Raw(",\"msiLog\":");
    out.String(logged ? msiLog : nullptr);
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

void WriteDocument(JsonText& out, const RunEnd* end, const PackageList* packages)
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
    out.String(end != nullptr ? end->refusal : nullptr);
    out.Raw(",\"log\":");
    const wchar_t* log = GetSetupLog().FinalPath();
    out.String(log[0] != L'\0' ? log : nullptr);
    WritePackages(out, packages);
    out.Raw("}");
}

}  // namespace

RunResultFile::RunResultFile() : failureLogged_(false)
{
    bool configured = false;
    if (!ReadResultFilePath(path_, MAX_PATH, &configured)) {
        path_[0] = L'\0';
        if (configured) {
            GetSetupLog().LogLine(L"Refused: SETUP_RESULT_FILE is too long for a path once "
                                  L"expanded; no result file is written\r\n");
        }
    }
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
    // Written whole beside the final name, then moved over it in one step.
    wchar_t folder[MAX_PATH];
    wchar_t temporary[MAX_PATH];
    const bool inFolder = FolderOfPath(path_, folder);
    bool written = GetTempFileNameW(inFolder ? folder : L".", L"vts", 0, temporary) != 0;
    DWORD error = written ? ERROR_SUCCESS : GetLastError();
    if (written) {
        {
            JsonText out;
            WriteDocument(out, end, packages);
            HandleHolder file(CreateFileW(temporary, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                          FILE_ATTRIBUTE_NORMAL, nullptr));
            written = file.IsValid() && out.WriteTo(file.Get());
            error = written ? ERROR_SUCCESS : GetLastError();
        }
        if (written && !MoveFileExW(temporary, path_,
                                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
            written = false;
            error = GetLastError();
        }
        if (!written) {
            DeleteFileW(temporary);
        }
    }
    if (!written && !failureLogged_) {
        failureLogged_ = true;
        SetupLog& log = GetSetupLog();
        log.LogLine(L"The result file cannot be written: %s\r\n", path_);
        log.LogError(error);
    }
}
