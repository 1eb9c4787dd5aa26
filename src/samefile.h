// Whether two names reach one existing file.
#pragma once

// True when both names exist and are the same file: "./a.bmp" and "a.bmp",
// a hard link, or a symbolic link to the other. False when either is missing.
bool namesSameFile(const char* first, const char* second);
