#include "SarifReport.h"

#include "FileUri.h"
#include "JsonReport.h"
#include "ProgramInfo.h"
#include "SettingsFileText.h"

#include <vector>

namespace {

// The conventional name of the folder the scanned sources lie in; code-scanning views
// resolve it to their checkout.
const wchar_t kSourceRoot[] = L"%SRCROOT%";

// The log's head: the format's version and schema, then the one run's opening.
const wchar_t kLogOpening[] =
    L"{\"$schema\":\"https://json.schemastore.org/sarif-2.1.0.json\",\"version\":\"2.1.0\","
    L"\"runs\":[{";

std::wstring Text(const std::wstring& text)
{
    return L"{\"text\":" + JsonString(text) + L"}";
}

size_t RuleIndex(Rule rule)
{
    for (size_t i = 0; i < kRuleCount; ++i) {
        if (kRules[i].rule == rule) {
            return i;
        }
    }
    return 0;
}

std::wstring RuleJson(const RuleText& rule)
{
    return L"{\"id\":" + JsonString(rule.id) + L",\"name\":" + JsonString(rule.name) +
           L",\"shortDescription\":" + Text(rule.shortDescription) +
           L",\"help\":" + Text(rule.help) +
           L",\"defaultConfiguration\":{\"level\":" + JsonString(SeverityText(rule.level)) + L"}}";
}

// Every kind of finding, whether this run found one or not: a view learns the whole table.
std::wstring ToolJson()
{
    std::wstring out = L"\"tool\":{\"driver\":{\"name\":\"SetupCheck\","
                       L"\"fullName\":\"Vantrel Setup settings checker\",\"version\":" +
                       JsonString(L"" SETUP_VERSION_TEXT) + L",\"rules\":[";
    for (size_t i = 0; i < kRuleCount; ++i) {
        out += (i == 0 ? L"" : L",") + RuleJson(kRules[i]);
    }
    return out + L"]}}";
}

// How the settings file is named in the log: relative to the current folder when it lies under
// it, so that a view of the repository finds it, else by its file URI.
struct ArtifactUri {
    std::wstring uri;
    std::wstring baseFolderUri;  // empty for a file URI
};

ArtifactUri UriOf(const std::wstring& settingsPath, const std::wstring& currentFolder)
{
    const std::wstring relative = RelativeUri(settingsPath, currentFolder);
    if (relative.empty()) {
        return {FileUri(settingsPath, false), std::wstring()};
    }
    return {relative, FileUri(currentFolder, true)};
}

std::wstring ArtifactLocationJson(const ArtifactUri& artifact, bool withIndex)
{
    return L"{\"uri\":" + JsonString(artifact.uri) +
           (artifact.baseFolderUri.empty() ? L"" : L",\"uriBaseId\":" + JsonString(kSourceRoot)) +
           (withIndex ? L",\"index\":0" : L"") + L"}";
}

std::wstring ArtifactsJson(const ArtifactUri& artifact)
{
    std::wstring out;
    if (!artifact.baseFolderUri.empty()) {
        out += L",\"originalUriBaseIds\":{" + JsonString(kSourceRoot) + L":{\"uri\":" +
               JsonString(artifact.baseFolderUri) + L"}}";
    }
    return out + L",\"artifacts\":[{\"location\":" + ArtifactLocationJson(artifact, false) +
           L",\"roles\":[\"analysisTarget\"]}]";
}

// The line of the finding's key in its section, else of its section, else line 1; the review
// names the line itself where it knows better.
std::wstring RegionJson(const Finding& finding, const std::vector<EntryLine>& lines)
{
    const EntryPlace place = finding.line != 0
                                 ? PlaceOfLine(lines, finding.line)
                                 : FindEntryPlace(lines, finding.section, finding.key);
    return L"{\"startLine\":" + std::to_wstring(place.line) +
           (place.column == 0 ? L"" : L",\"startColumn\":" + std::to_wstring(place.column)) + L"}";
}

std::wstring ResultJson(const Finding& finding, const ArtifactUri& artifact,
                        const std::vector<EntryLine>& lines)
{
    return L"{\"ruleId\":" + JsonString(TextOf(finding.rule).id) +
           L",\"ruleIndex\":" + std::to_wstring(RuleIndex(finding.rule)) +
           L",\"level\":" + JsonString(SeverityText(finding.severity)) +
           L",\"message\":" + Text(finding.message) +
           L",\"locations\":[{\"physicalLocation\":{\"artifactLocation\":" +
           ArtifactLocationJson(artifact, true) + L",\"region\":" + RegionJson(finding, lines) +
           L"}}],\"properties\":{\"section\":" + JsonString(finding.section) +
           L",\"key\":" + JsonString(finding.key) + L"}}";
}

std::wstring ResultsJson(const std::wstring& settingsPath, const ArtifactUri& artifact,
                         const FindingList& findings)
{
    const std::vector<EntryLine> lines = ReadEntryLines(settingsPath);
    std::wstring out = L",\"results\":[";
    for (size_t i = 0; i < findings.All().size(); ++i) {
        out += (i == 0 ? L"" : L",") + ResultJson(findings.All()[i], artifact, lines);
    }
    return out + L"]";
}

std::wstring InvocationJson(bool successful, int exitCode, const std::wstring& notification)
{
    return L",\"invocations\":[{\"executionSuccessful\":" +
           std::wstring(successful ? L"true" : L"false") +
           L",\"exitCode\":" + std::to_wstring(exitCode) +
           (notification.empty()
                ? std::wstring()
                : L",\"toolExecutionNotifications\":[{\"level\":\"error\",\"message\":" +
                      Text(notification) + L"}]") +
           L"}]";
}

}  // namespace

std::wstring FormatSarif(const std::wstring& settingsPath, const std::wstring& currentFolder,
                         const RunPlan* plan, const FindingList& findings)
{
    const ArtifactUri artifact = UriOf(settingsPath, currentFolder);
    std::wstring out = kLogOpening + ToolJson() +
                       InvocationJson(true, findings.ExitCode(), std::wstring()) +
                       ArtifactsJson(artifact) + L",\"columnKind\":\"utf16CodeUnits\"" +
                       ResultsJson(settingsPath, artifact, findings);
    if (plan != nullptr) {
        out += L",\"properties\":{\"plannedExitCode\":" + std::to_wstring(PlannedExitCode(*plan)) +
               L"}";
    }
    return out + L"}]}\r\n";
}

std::wstring FormatSarifFailure(const std::wstring& message)
{
    return kLogOpening + ToolJson() + InvocationJson(false, 2, message) + L"}]}\r\n";
}
