/*
 * Looks a name up in the package table or the setup table, as the caller's flag chooses: first for
 * the key itself, then, for a misspelt name, for the key the fewest edits away.
 */
#include "KnownKeys.h"

#include "CheckerBasics.h"

#include <algorithm>
#include <cwctype>
#include <vector>

namespace {

size_t EditDistance(const std::wstring& a, const std::wstring& b)
{
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j) {
        row[j] = j;
    }
    for (size_t i = 1; i <= a.size(); ++i) {
        // Only one row of the distance table is kept, so the value up and to the left must be
        // saved before row[0] is overwritten. "LOG" against "LOGS" ends at 1, one insertion.
        size_t diagonal = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            const size_t above = row[j];
            const size_t cost = std::towupper(a[i - 1]) == std::towupper(b[j - 1]) ? 0 : 1;
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + cost});
            diagonal = above;
        }
    }
    return row[b.size()];
}

}  // namespace

const SettingsKey* FindKey(const std::wstring& name, bool packageSection)
{
    const SettingsKey* keys = packageSection ? kPackageKeys : kSetupKeys;
    const size_t count = packageSection ? kPackageKeyCount : kSetupKeyCount;
    for (size_t i = 0; i < count; ++i) {
        if (SameText(name, keys[i].name)) {
            return &keys[i];
        }
    }
    return nullptr;
}

std::wstring NearestKey(const std::wstring& name, bool packageSection)
{
    const SettingsKey* keys = packageSection ? kPackageKeys : kSetupKeys;
    const size_t count = packageSection ? kPackageKeyCount : kSetupKeyCount;
    std::wstring best;
    // Starting at 4 admits keys at most 3 edits away; the strict comparison below keeps the
    // earlier key on a tie.
    size_t bestDistance = 4;
    for (size_t i = 0; i < count; ++i) {
        const size_t distance = EditDistance(name, keys[i].name);
        if (distance < bestDistance) {
            bestDistance = distance;
            best = keys[i].name;
        }
    }
    return best;
}
