// Paths as text, in MAX_PATH buffers: joins, parts and extensions, and whether a path names
// something. Each function gives what the system's path functions of the same job give,
// character for character, for every input, including the odd ones (".." past a root, "...",
// doubled and trailing backslashes): a join decides which file a package command names, so it
// must name the same file the platform would. Keeping them here spares Setup.exe the import
// of the platform's path and shell libraries (0.7 to 0.9 MB of resident memory under Wine).
//
// Buffers that are written to hold MAX_PATH characters, the terminating zero counted.
#pragma once

// Joins more to path: a backslash between them when path has none at its end, leading
// backslashes of more dropped (unless more is a UNC name), more alone when it is absolute
// or path is empty, then "." and ".." parts resolved. False, with path left empty as the
// platform leaves it, when a relative join does not fit MAX_PATH; more taken alone is cut to
// MAX_PATH - 1 characters instead, as the platform cuts it (callers that must not run a cut
// path refuse it first).
bool JoinPath(wchar_t* path, const wchar_t* more);

// Cuts the last part (file or folder) off the path, keeping its root ("C:\", "\", "\\").
// False when there was nothing to cut.
bool RemoveLastPathPart(wchar_t* path);

// Moves the last part of the path (its file name, or the last folder with a trailing
// backslash) to the start of the buffer, dropping what is before it.
void KeepLastPathPart(wchar_t* path);

// The extension of the last part, from its last point ("a.b.c" gives ".c"), or the
// terminating zero when it has none. A blank or a backslash after the point ends the search
// for it there ("a.b c" has none).
const wchar_t* FindPathExtension(const wchar_t* path);

// Replaces the extension (or adds one where there is none). False, with path untouched, when
// the result does not fit MAX_PATH.
bool ReplacePathExtension(wchar_t* path, const wchar_t* extension);

// False for a path that starts with a backslash or a drive ("C:"), true for the rest,
// the empty path included.
bool IsRelativePath(const wchar_t* path);

// Whether the path names a file or folder that can be reached. A drive without its medium
// (a disc drive, a card reader) answers no at once instead of asking the user to insert one.
bool PathExists(const wchar_t* path);
