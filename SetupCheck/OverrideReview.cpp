/*
 * Walks the overrides of the parsed command line, so the arguments must be parsed before this is
 * called, and reports those that cannot take effect.
 */
#include "OverrideReview.h"

#include "CheckerBasics.h"
#include "config/CommandLine.h"
#include "config/Package.h"

void ReviewOverrides(const std::vector<std::wstring>& listed, FindingList& findings)
{
    for (const ArgumentOverride* o = GetSetupCommandLine().Overrides(); o != nullptr; o = o->next) {
        if (!IsListed(listed, o->name)) {
            findings.Error(Rule::OverrideNotListed, o->name, L"/C",
                           L"An override for a section that SETUP_PRODUCT_NAMES does not list: "
                           L"it changes nothing.");
            // An unlisted override is never applied, so its length does not matter.
            continue;
        }
        wchar_t arguments[kCommandTextCapacity];
        // Only the outcome of the lookup is used; the buffer has the capacity that sets the limit,
        // and the message takes off one for the terminating null.
        if (GetSetupCommandLine().FindArgumentOverride(o->name, arguments, kCommandTextCapacity) ==
            OverrideLookup::TooLong) {
            findings.Error(Rule::OverrideTooLong, o->name, L"/C",
                           L"The override's arguments are over " +
                               std::to_wstring(kCommandTextCapacity - 1) +
                               L" characters; Setup.exe refuses the package and ends with 1603.");
        }
    }
}
