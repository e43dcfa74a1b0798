// Where the libraries that the system's own libraries load by name may come from.
//
// The setup runs elevated from download folders and shares. Setup.exe loads every library of
// its own by full path from the system folder, but those libraries load their dependencies by
// bare name, and Windows looks for such a name in the program's folder first and, on old
// systems, in the current directory: a copy planted there would run with the setup's rights.
#pragma once

// Restricts the search for libraries loaded by name to the system folder and takes the current
// directory out of it, as far as the system offers the means: the first needs Windows 8, or
// Windows Vista or 7 with update 2533623; the second Windows XP SP1. Both are looked up at run
// time, so the program still starts where they are missing. Called before anything else of the
// program loads a library.
void RestrictLibrarySearch();
