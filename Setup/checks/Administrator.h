// Whether the user counts as a member of the local Administrators group.
#pragma once

#include <windows.h>

// True on Windows of the 9x family without any test. On NT 5 and later the platform's
// membership test decides; on older NT the token's group list, whatever the groups'
// attributes. Every failure on the way means no.
bool IsAdministrator(bool windows9x, DWORD majorVersion);

// How the process's token stands to elevation (Windows Vista and later; Unknown before).
// Limited is the filtered token of an administrator under UAC: a program that asks for its
// highest rights, as Setup.exe does, gets the full token instead.
enum class TokenElevationKind { Unknown, Default, Full, Limited };
TokenElevationKind ReadTokenElevation();

// Whether a program that asks for its highest rights runs as an administrator: a member now,
// or a filtered administrator whose elevation gives the full token.
bool IsAdministratorAfterElevation(bool member, TokenElevationKind elevation);

// Whether a group list holds the identifier, in any state (enabled, deny-only, ...).
bool TokenGroupsContain(const TOKEN_GROUPS& groups, PSID sid);
