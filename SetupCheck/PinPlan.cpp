/*
 * Puts the results of pin checks into words and findings, and makes new pin lines for the
 * settings. There are two separate paths. In the first, PlanPin copies a verdict that was reached
 * elsewhere into a PinPlan, and PinStateWord, PinStateText and ReviewPins work from that copy
 * without opening a file. In the second, FormatPinLines reads the packages itself and hashes their
 * files through PinOfFile.
 */
#include "PinPlan.h"

#include "CheckerBasics.h"
#include "base/SetupTexts.h"
#include "config/Package.h"
#include "engine/CommandKind.h"
#include "engine/PinnedFile.h"
#include "engine/ProgramSearch.h"

namespace {

std::wstring ErrorText(DWORD error)
{
    return L"error " + std::to_wstring(error);
}

// Whether a file lies in the setup folder or below it.
bool IsInSetupFolder(const std::wstring& file)
{
    const std::wstring folder = SetupFolder();
    return !folder.empty() && file.size() > folder.size() &&
           CompareStringW(LOCALE_INVARIANT, NORM_IGNORECASE, file.c_str(),
                          static_cast<int>(folder.size()), folder.c_str(),
                          static_cast<int>(folder.size())) == CSTR_EQUAL &&
           (folder.back() == L'\\' || file[folder.size()] == L'\\');
}

// The SHA-256 of the file a command runs, for a pin line; empty when it cannot be read.
std::wstring PinOfFile(const wchar_t* programPath, bool windowsInstaller, std::wstring& file,
                       DWORD& error)
{
    wchar_t path[MAX_PATH];
    // file is left as it was when nothing is found and set as soon as a path is known.
    // FormatPinLines relies on this to tell "is not found" from "cannot be read", so it has to
    // pass in an empty string.
    if (!FindFileThatRuns(programPath, windowsInstaller, path)) {
        error = ERROR_FILE_NOT_FOUND;
        return std::wstring();
    }
    file = path;
    HandleHolder held;
    unsigned char digest[kSha256DigestBytes];
    error = HoldAndHashFile(path, held, digest);
    // The digest is turned into text only after success; on failure the empty result and error
    // tell the caller why.
    if (error != ERROR_SUCCESS) {
        return std::wstring();
    }
    wchar_t text[kSha256TextCapacity];
    Sha256Text(digest, text);
    return text;
}

}  // namespace

PinPlan PlanPin(const FilePin& checked, const wchar_t* file, DWORD result, bool writtenLater)
{
    PinPlan plan;
    plan.given = checked.given;
    plan.writtenLater = writtenLater;
    // given and writtenLater are set before this return because ReviewPins needs both. The verdict
    // stays NotChecked and the texts stay empty.
    if (!checked.given || writtenLater) {
        return plan;
    }
    plan.verdict = checked.verdict;
    // file must not be null, even when no file was found: a std::wstring cannot be assigned from a
    // null pointer. An empty text stands for no file.
    plan.file = file;
    // result belongs to the making of the whole command, so it is taken as the reason only when
    // the verdict says that reading the file was what failed.
    if (checked.verdict == PinVerdict::CannotBeRead) {
        plan.error = result;
    }
    // Only these two verdicts come from a comparison, so only then does checked.found hold the
    // digest of a file.
    if (checked.verdict == PinVerdict::Matches || checked.verdict == PinVerdict::Differs) {
        wchar_t text[kSha256TextCapacity];
        Sha256Text(checked.found, text);
        plan.found = text;
    }
    // Does not depend on the verdict: a well-formed pin is kept even when its file could not be
    // read, while a malformed one leaves pinned empty.
    if (checked.wellFormed) {
        wchar_t text[kSha256TextCapacity];
        Sha256Text(checked.pinned, text);
        plan.pinned = text;
    }
    return plan;
}

const wchar_t* PinStateWord(const PinPlan& pin)
{
    // Must come before the switch: PlanPin leaves such a pin at NotChecked, which would otherwise
    // read as "not checked".
    if (pin.writtenLater) {
        return L"checked at the rollback";
    }
    switch (pin.verdict) {
    case PinVerdict::Matches: return L"matches";
    case PinVerdict::Differs: return L"differs";
    case PinVerdict::CannotBeRead: return L"cannot be read";
    case PinVerdict::NotASha256: return L"not a sha-256";
    // Leaves the switch for the return below it, which also covers a pin that was not given.
    case PinVerdict::NotChecked: break;
    }
    return L"not checked";
}

std::wstring PinStateText(const PinPlan& pin)
{
    // Asked first for the same reason as in PinStateWord; the two functions have to keep the same
    // order of cases so that report and JSON document agree.
    if (pin.writtenLater) {
        return L"written by the install: checked when the rollback runs it";
    }
    switch (pin.verdict) {
    case PinVerdict::Matches:
        return L"matches (SHA-256 " + pin.found + L")";
    case PinVerdict::Differs:
        return L"differs: the file's SHA-256 is " + pin.found + L", the pin " + pin.pinned +
               L": the package fails";
    case PinVerdict::CannotBeRead:
        return L"cannot be read (" + ErrorText(pin.error) + L"): the package fails";
    case PinVerdict::NotASha256:
        return L"not 64 hexadecimal digits: the package fails";
    case PinVerdict::NotChecked:
        break;
    }
    return L"not checked";
}

void ReviewPins(const std::wstring& section, const PinPlan& install, const PinPlan& undo,
                bool undoGiven, FindingList& findings)
{
    // One row of the loop below. The pin is held by reference, which is valid because both PinPlan
    // arguments outlive the loop.
    struct Pinned {
        const PinPlan& pin;
        const wchar_t* key;
        const wchar_t* fails;
    };
    // Both pins go through the same tests; only the key and the consequence differ, since a bad
    // install pin fails the package while a bad undo pin stops the rollback of it. Verdicts other
    // than the two tested add nothing in this loop.
    for (const Pinned& pinned :
         {Pinned{install, L"INSTALL_SHA256", L"Setup.exe does not start it and the package fails"},
          Pinned{undo, L"INSTALL_UNDO_SHA256",
                 L"the rollback does not start it and the package stays installed"}}) {
        const PinPlan& pin = pinned.pin;
        if (pin.verdict == PinVerdict::Differs) {
            findings.Error(Rule::PinDiffers, section, pinned.key,
                           Quoted(pin.file) + L" has the SHA-256 " + pin.found + L", not the pinned " +
                               pin.pinned + L": " + pinned.fails +
                               L". If the file was changed on purpose, pin it again "
                               L"(SetupCheck --pin).");
        } else if (pin.verdict == PinVerdict::CannotBeRead) {
            // An empty file means that none was found, so there is no path to quote and the error
            // number is left out.
            findings.Error(Rule::PinnedFileUnreadable, section, pinned.key,
                           (pin.file.empty() ? std::wstring(L"No file is found to check the pin of")
                                             : Quoted(pin.file) + L" cannot be read so that nobody may "
                                               L"change it (" + ErrorText(pin.error) + L")") +
                               L": " + pinned.fails + L".");
        }
    }
    // At most one of these three is added. The note in the last branch needs a pinned install
    // file: with no undo pin, an undo program written later and an install pin, it is added, but a
    // package that uses no pins is not bothered with it.
    if (undo.given && !undoGiven) {
        findings.Warning(Rule::UndoPinWithoutUndo, section, L"INSTALL_UNDO_SHA256",
                         L"The package has no INSTALL_UNDO_CMD: the pin pins nothing.");
    } else if (undo.writtenLater && undo.given) {
        findings.Warning(Rule::UndoPinUncheckable, section, L"INSTALL_UNDO_SHA256",
                         L"The undo program is written by the install and is not there now: its "
                         L"pin cannot be checked before the rollback runs it, and an install that "
                         L"writes another file makes the rollback fail.");
    } else if (undo.writtenLater && install.given) {
        findings.Note(Rule::UndoProgramUnpinned, section, L"INSTALL_UNDO_CMD",
                      L"The undo program is written by the install, so it cannot be known in "
                      L"advance: it stays unpinned.");
    }
}

std::wstring FormatPinLines(const std::vector<std::wstring>& sections, int& missing)
{
    missing = 0;
    std::wstring out;
    for (const std::wstring& section : sections) {
        // Made anew for each section, so that no value of the previous package is carried over.
        Package package;
        out += L"[" + section + L"]\r\n";
        if (!package.ReadPackage(section.c_str())) {
            // Lines that begin with a semicolon are comments in a settings file, so the whole
            // output can be pasted even where a pin is missing.
            out += L"; not pinned: the section has no PRODUCT_NAME or no INSTALL_CMD\r\n";
            ++missing;
            continue;
        }
        const bool windowsInstaller = IsWindowsInstallerPackage(package);
        std::wstring file;
        DWORD error = 0;
        const std::wstring install =
            PinOfFile(package.installCommand, windowsInstaller, file, error);
        // Decided by the empty pin and not by error, which is only used for the wording. Either
        // cause adds one to missing, and the undo program is still tried afterwards.
        if (install.empty()) {
            out += L"; not pinned: " +
                   (file.empty() ? Quoted(package.installCommand) + L" is not found"
                                 : Quoted(file) + L" cannot be read (" + ErrorText(error) + L")") +
                   L"\r\n";
            ++missing;
        } else {
            out += L"INSTALL_SHA256=" + install + L"\r\n";
        }
        if (!package.hasUndo) {
            continue;
        }
        std::wstring undoFile;
        const std::wstring undo =
            PinOfFile(package.undoCommand, windowsInstaller, undoFile, error);
        // An undo program elsewhere, for example one already installed on this machine, gets no
        // line, because the install may write another file there. A failure to read the undo
        // program is neither reported nor counted in missing.
        if (!undo.empty() && IsInSetupFolder(undoFile)) {
            out += L"INSTALL_UNDO_SHA256=" + undo + L"\r\n";
        }
    }
    return out;
}
