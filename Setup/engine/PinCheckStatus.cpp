#include "PinCheckStatus.h"

#include "../base/ShownTexts.h"
#include "../base/SystemText.h"
#include "../base/Text.h"
#include "../ui/ProgressWindow.h"

namespace {

// Often enough that the window paints and a click on Cancel is taken at once; seldom enough
// that the hash does not wait for the window (one look at the queue costs a call to the
// system, under Wine about as much as hashing 100 KB).
constexpr DWORD kHandOnIntervalMs = 100;

PinCheckStatus* g_status = nullptr;

}  // namespace

PinCheckStatus::PinCheckStatus(ProgressWindow& window, HINSTANCE module,
                               const wchar_t* commandText)
    : window_(window), lastHandedOn_(0), outer_(g_status)
{
    LoadShownText(module, kPinCheckTextId, checkTemplate_, kPinCheckTextCapacity);
    CopyText(commandTemplate_, kPinCheckTextCapacity, commandText);
    checking_[0] = L'\0';
    command_[0] = L'\0';
    g_status = this;
}

PinCheckStatus::~PinCheckStatus()
{
    g_status = outer_;
}

void PinCheckStatus::SetPackage(const wchar_t* name)
{
    // A name too long for the status line is cut there, as the walk's own text is.
    FormatText(checking_, kPinCheckTextCapacity, checkTemplate_, name);
    FormatText(command_, kPinCheckTextCapacity, commandTemplate_, name);
}

void ShowPinCheck(bool checking)
{
    if (g_status == nullptr) {
        return;
    }
    g_status->window_.SetText(checking ? g_status->checking_ : g_status->command_);
    // Painted now: the hash that follows hands nothing on for its first tenth of a second.
    g_status->window_.DrainDialogMessages();
    g_status->lastHandedOn_ = GetTickCount();
}

void HandOnMessagesDuringPinCheck()
{
    if (g_status == nullptr) {
        return;
    }
    const DWORD now = GetTickCount();
    if (now - g_status->lastHandedOn_ >= kHandOnIntervalMs) {
        g_status->window_.DrainDialogMessages();
        g_status->lastHandedOn_ = now;
    }
}
