#include "Finding.h"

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

int FindingList::Errors() const
{
    int count = 0;
    for (const Finding& f : findings_) {
        count += f.severity == Severity::Error ? 1 : 0;
    }
    return count;
}

int FindingList::Warnings() const
{
    return static_cast<int>(findings_.size()) - Errors();
}

int FindingList::ExitCode() const
{
    if (Errors() > 0) {
        return 2;
    }
    return Warnings() > 0 ? 1 : 0;
}
