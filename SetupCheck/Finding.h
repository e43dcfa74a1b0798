// One thing the checker found in a settings file, and the list of them.
#pragma once

#include <string>
#include <vector>

// A note tells what will happen and is no mistake: it leaves the exit code as it is.
enum class Severity { Note, Warning, Error };

// "note", "warning", "error": the words of the report, the JSON document and the SARIF log.
const wchar_t* SeverityText(Severity severity);

struct Finding {
    Severity severity;
    std::wstring section;
    std::wstring key;
    std::wstring message;
};

class FindingList {
public:
    void Error(const std::wstring& section, const std::wstring& key, const std::wstring& message);
    void Warning(const std::wstring& section, const std::wstring& key, const std::wstring& message);
    void Note(const std::wstring& section, const std::wstring& key, const std::wstring& message);

    const std::vector<Finding>& All() const { return findings_; }
    int Errors() const;
    int Warnings() const;
    int Notes() const;
    // 0 without findings or with notes only, 1 with warnings but no error, 2 with an error.
    int ExitCode() const;

private:
    std::vector<Finding> findings_;
};
