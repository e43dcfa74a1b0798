#include "checks/PendingRestart.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The value's data as the registry hands it over: strings with their zeros, read by length.
TEST(CountPendingRenames, OnlyPairsWithADestinationCount)
{
    using namespace std::string_literals;
    const struct {
        std::wstring data;
        unsigned long renames;
    } cases[] = {
        {L""s, 0},
        {L"\0"s, 0},
        {L"a\0b\0\0"s, 1},
        {L"a\0\0\0"s, 0},                          // a deletion: the destination is empty
        {L"a\0\0b\0c\0\0"s, 1},                    // a deletion, then a rename
        {L"a\0b\0c\0\0\0"s, 1},                    // a rename, then a deletion at the end
        {L"a\0!b\0c\0d\0e\0\0\0"s, 2},             // "!" replaces an existing file: a rename
        {L"a\0b"s, 1},                             // no closing zeros
        {L"a\0"s, 0},                              // a source without its destination
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.renames, CountPendingRenames(c.data.data(), c.data.size()))
            << std::string(c.data.begin(), c.data.end());
    }
}

}  // namespace
