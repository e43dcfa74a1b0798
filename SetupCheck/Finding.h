// One thing the checker found in a settings file, and the list of them.
#pragma once

#include <string>
#include <vector>

enum class Severity { Warning, Error };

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

    const std::vector<Finding>& All() const { return findings_; }
    int Errors() const;
    int Warnings() const;
    // 0 without findings, 1 with warnings only, 2 with an error.
    int ExitCode() const;

private:
    std::vector<Finding> findings_;
};
