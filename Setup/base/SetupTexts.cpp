/*
 * Hands out three static buffers, each through a read-only and a writable accessor to the same
 * memory.
 */
#include "SetupTexts.h"

namespace {
// Static storage starts zeroed, so each text reads as empty until written.
wchar_t g_caption[kCaptionCapacity];
wchar_t g_setupFolder[kSetupFolderCapacity];
wchar_t g_productName[kProductNameCapacity];
}

const wchar_t* CaptionText() { return g_caption; }
wchar_t* CaptionTextBuffer() { return g_caption; }
const wchar_t* SetupFolder() { return g_setupFolder; }
wchar_t* SetupFolderBuffer() { return g_setupFolder; }
const wchar_t* ProductName() { return g_productName; }
wchar_t* ProductNameBuffer() { return g_productName; }
