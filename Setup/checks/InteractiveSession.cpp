/*
 * Tells from the session number first and the account second whether a run's windows can be seen,
 * asking through a replaceable function pointer that starts as the system's own answer and is a
 * plain global without a lock.
 */
#include "InteractiveSession.h"

#include "../base/Holders.h"

#include <windows.h>

namespace {

// Windows NT 4 has no ProcessIdToSessionId: there every process is in the one session.
using SessionFunction = BOOL(WINAPI*)(DWORD, DWORD*);

// Any failed query counts as not the system account, so the run stays interactive. The 256 bytes
// hold a TOKEN_USER with the longest SID (68 bytes).
bool IsSystemAccount()
{
    HANDLE rawToken = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &rawToken)) {
        return false;
    }
    HandleHolder token(rawToken);
    unsigned char buffer[256];
    DWORD needed = 0;
    if (!GetTokenInformation(token.Get(), TokenUser, buffer, sizeof(buffer), &needed)) {
        return false;
    }
    SID_IDENTIFIER_AUTHORITY ntAuthority = SECURITY_NT_AUTHORITY;
    SidHolder system;
    if (!AllocateAndInitializeSid(&ntAuthority, 1, SECURITY_LOCAL_SYSTEM_RID, 0, 0, 0, 0, 0, 0, 0,
                                  system.Address())) {
        return false;
    }
    return EqualSid(reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid, system.Get()) != FALSE;
}

bool AskSystem()
{
    auto session = FindFunction<SessionFunction>(GetModuleHandleW(L"kernel32.dll"),
                                                 "ProcessIdToSessionId");
    // Starts as 1 so that a missing or failed call falls through to the account test.
    DWORD id = 1;
    if (session != nullptr && session(GetCurrentProcessId(), &id) && id == 0) {
        return false;
    }
    return !IsSystemAccount();
}

InteractiveSessionQuestion g_question = AskSystem;

}  // namespace

bool IsInteractiveSession()
{
    return g_question();
}

void SetInteractiveSessionQuestion(InteractiveSessionQuestion question)
{
    g_question = question != nullptr ? question : AskSystem;
}
