// One thing the checker found in a settings file, and the list of them.
#pragma once

#include "Rules.h"
#include "Severity.h"

#include <string>
#include <vector>

// "note", "warning", "error": the words of the report, the JSON document and the SARIF log.
const wchar_t* SeverityText(Severity severity);

struct Finding {
    Rule rule;
    Severity severity;
    std::wstring section;
    std::wstring key;
    std::wstring message;
    // The line of the settings file the finding is about, when the review knows it better than
    // its section and key tell (a repeated entry: the repetition); 0 otherwise.
    int line;
};

class FindingList {
public:
    void Error(Rule rule, const std::wstring& section, const std::wstring& key,
               const std::wstring& message, int line = 0);
    void Warning(Rule rule, const std::wstring& section, const std::wstring& key,
                 const std::wstring& message, int line = 0);
    void Note(Rule rule, const std::wstring& section, const std::wstring& key,
              const std::wstring& message, int line = 0);

    const std::vector<Finding>& All() const { return findings_; }
    int Errors() const;
    int Warnings() const;
    int Notes() const;
    // 0 without findings or with notes only, 1 with warnings but no error, 2 with an error.
    int ExitCode() const;

private:
    std::vector<Finding> findings_;
};
