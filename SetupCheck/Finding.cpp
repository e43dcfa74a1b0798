/*
 * Collects findings in the order they are reported and derives the counts and the exit code from
 * that one list, so the totals cannot drift from its contents.
 */
#include "Finding.h"

const wchar_t* SeverityText(Severity severity)
{
    switch (severity) {
    case Severity::Note: return L"note";
    case Severity::Warning: return L"warning";
    // Error leaves the switch for the final return, which also gives a value outside the
    // enumeration a word.
    case Severity::Error: break;
    }
    return L"error";
}

void FindingList::Error(Rule rule, const std::wstring& section, const std::wstring& key,
                        const std::wstring& message, int line)
{
    findings_.push_back({rule, Severity::Error, section, key, message, line});
}

void FindingList::Warning(Rule rule, const std::wstring& section, const std::wstring& key,
                          const std::wstring& message, int line)
{
    findings_.push_back({rule, Severity::Warning, section, key, message, line});
}

void FindingList::Note(Rule rule, const std::wstring& section, const std::wstring& key,
                       const std::wstring& message, int line)
{
    findings_.push_back({rule, Severity::Note, section, key, message, line});
}

namespace {

// Counts afresh on each call; nothing is cached that a later finding would have to update.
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
    // Errors are asked first, as they outrank warnings: one error and five warnings give 2, five
    // warnings alone give 1.
    if (Errors() > 0) {
        return 2;
    }
    return Warnings() > 0 ? 1 : 0;
}
