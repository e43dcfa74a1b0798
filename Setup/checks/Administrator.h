// Whether the user counts as a member of the local Administrators group.
#pragma once

#include <windows.h>

// True on Windows of the 9x family without any test. On NT 5 and later the platform's
// membership test decides; on older NT the token's group list, whatever the groups'
// attributes. Every failure on the way means no.
bool IsAdministrator(bool windows9x, DWORD majorVersion);

// Whether a group list holds the identifier, in any state (enabled, deny-only, ...).
bool TokenGroupsContain(const TOKEN_GROUPS& groups, PSID sid);
