// The process-wide texts of the driver: written once at the start of the run, read afterwards.
#pragma once

#include <cstddef>

// The caption, text 101 of the string table: also the name of the program's registry keys.
constexpr int kCaptionTextId = 101;
constexpr size_t kCaptionCapacity = 256;
constexpr size_t kSetupFolderCapacity = 260;
constexpr size_t kProductNameCapacity = 256;
// A message the run shows and logs, made from a long text of the string table: a refusal,
// a question, the result file's copy of a refusal.
constexpr size_t kRefusalMessageCapacity = 1024;

// Text 101: caption of every message box and of the progress window.
const wchar_t* CaptionText();
wchar_t* CaptionTextBuffer();

// Folder of the program file, without a trailing backslash unless it is a drive's root.
const wchar_t* SetupFolder();
wchar_t* SetupFolderBuffer();

// SETUP_PRODUCT_NAME of the settings file.
const wchar_t* ProductName();
wchar_t* ProductNameBuffer();
