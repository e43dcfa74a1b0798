#include "Finding.h"

const wchar_t* SeverityText(Severity severity)
{
    switch (severity) {
    case Severity::Note: return L"note";
    case Severity::Warning: return L"warning";
    case Severity::Error: break;
    }
    return L"error";
}

void FindingList::Error(const std::wstring& section, const std::wstring& key,
                        const std::wstring& message)
{
    findings_.push_back({Severity::Error, section, key, message});
}

void FindingList::Warning(const std::wstring& section, const std::wstring& key,
                          const std::wstring& message)
{
    findings_.push_back({Severity::Warning, section, key, message});
}

void FindingList::Note(const std::wstring& section, const std::wstring& key,
                       const std::wstring& message)
{
    findings_.push_back({Severity::Note, section, key, message});
}

namespace {

int CountOf(const std::vector<Finding>& findings, Severity severity)
{
    int count = 0;
    for (const Finding& f : findings) {
        count += f.severity == severity ? 1 : 0;
    }
    return count;
}

}  // namespace

int FindingList::Errors() const
{
    return CountOf(findings_, Severity::Error);
}

int FindingList::Warnings() const
{
    return CountOf(findings_, Severity::Warning);
}

int FindingList::Notes() const
{
    return CountOf(findings_, Severity::Note);
}

int FindingList::ExitCode() const
{
    if (Errors() > 0) {
        return 2;
    }
    return Warnings() > 0 ? 1 : 0;
}
