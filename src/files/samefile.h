// Whether two names reach one existing file.
#pragma once

// True when both names exist and are the same file: "./a.bmp" and "a.bmp",
// a hard link, or a symbolic link to the other; on POSIX also two names on
// one device whose paths differ only in letter case (pic.bmp and PIC.BMP),
// which a case-insensitive file system takes for one file. False when
// either is missing.
bool namesSameFile(const char* first, const char* second);
