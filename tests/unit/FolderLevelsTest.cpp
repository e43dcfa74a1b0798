/*
 * Holds FolderLevelsObstacle, which only predicts, against CreateFolderLevels, which makes the
 * folders, over one table of paths. The rows share a test folder, and each path is predicted
 * before it is made, since a folder that already stands would no longer put the prediction to the
 * test. One name of 300 characters is put to the prediction alone.
 */
#include "base/FolderLevels.h"

#include "TestFiles.h"

#include <windows.h>

#include <gtest/gtest.h>

namespace {

// What the checker foresees without making anything is what the run then meets: for each
// folder the foreseen obstacle, and the answer of the maker itself afterwards.
TEST(FolderLevelsObstacle, ForeseesWhatTheMakerMeets)
{
    TestFolder folder;
    WriteBytes(folder.File(L"afile"), "x");
    CreateDirectoryW(folder.File(L"exists").c_str(), nullptr);
    const struct {
        std::wstring path;
        unsigned long obstacle;
    } cases[] = {
        {folder.File(L"exists"), ERROR_SUCCESS},
        {folder.File(L"exists\\"), ERROR_SUCCESS},
        {folder.File(L"one"), ERROR_SUCCESS},
        {folder.File(L"a\\b\\c"), ERROR_SUCCESS},
        {folder.File(L"d\\e\\f\\"), ERROR_SUCCESS},
        {folder.File(L"afile"), ERROR_FILE_EXISTS},
        {folder.File(L"afile\\"), ERROR_FILE_EXISTS},
        {folder.File(L"afile\\logs"), ERROR_PATH_NOT_FOUND},
        {folder.File(L"afile\\logs\\deeper"), ERROR_PATH_NOT_FOUND},
        {folder.File(L"exists\\afile2\\x"), ERROR_SUCCESS},
        {L"Q:\\no-such-drive\\logs", ERROR_PATH_NOT_FOUND},
        {L"", ERROR_PATH_NOT_FOUND},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.obstacle, FolderLevelsObstacle(c.path.c_str())) << Narrow(c.path);
        const unsigned long made = CreateFolderLevels(c.path.c_str());
        // Only success or failure has to agree here; the maker's own code is printed on a mismatch
        // but not compared with the foreseen one.
        EXPECT_EQ(c.obstacle == ERROR_SUCCESS, made == ERROR_SUCCESS) << Narrow(c.path) << " " << made;
        if (c.obstacle == ERROR_SUCCESS) {
            EXPECT_TRUE(IsFolderPath(c.path.c_str())) << Narrow(c.path);
        }
    }
    EXPECT_EQ(static_cast<unsigned long>(ERROR_FILENAME_EXCED_RANGE),
              FolderLevelsObstacle((folder.File(L"") + std::wstring(300, L'x')).c_str()));
}

}  // namespace
