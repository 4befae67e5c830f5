#pragma once

#include <cstddef>

// The manager's own ini engine: it loads a whole file into memory, finds values through a
// sorted index, decodes backslash escapes in values, converts between the character sets that a
// file declares for itself ([INI_INTERN] CHARSET: 0 DOS 850, 1 Windows 1252, 2 Mac Roman) and
// writes changed files back. Open files are named by their file name, compared byte for byte.
// A bare file name (no '/') that is not found as given is looked for in the Windows directory.

struct IniFile;

// Last-error codes; successful calls leave the code as it was.
enum : int {
    INI_ERROR_IO = 1,
    INI_ERROR_READ_ONLY = 3,
    INI_ERROR_MEMORY = 4,
    INI_ERROR_NO_KEY = 6,
};

// The first bytes of a file whose body is scrambled with a key.
extern const char kIniScrambledHeader[]; // "Quil Encrypted Ini-File: ", 25 bytes

// Mode 0 keeps only the lines; any other mode builds the index too. A file that is open already
// gives its handle again, unchanged. A missing file opened writable starts as a new file; a file
// that exists but cannot be read fails the open, so that its content is never replaced.
IniFile* IniOpen(const char* fileName, const char* key, int mode, bool readOnly);

// Writes a modified writable file back and forgets it; a null name closes every open file.
// The values set since the open go onto the file as it is on disk then, under the folder lock
// that the profile functions take, so a change another program made meanwhile stays; a file
// with no value set is never written. False when no such file was open or when writing it back
// failed.
bool IniClose(const char* fileName);

// The value (or the default when it is missing, empty, too long for the buffer or holds an
// invalid escape) with its escapes decoded, in the current character set. Returns its length.
int IniGetString(const char* section, const char* key, const char* defaultValue, char* buffer,
                 int size, const char* fileName);

// The value as a decimal number; a zero counts only when the text is exactly "0".
int IniGetInt(const char* section, const char* key, int defaultValue, const char* fileName);

// Sets a value in an open file (written back at IniClose) or, for a file that is not open, in
// the file on disk at once (replaced atomically). The key loses its surrounding blanks and tabs,
// as a reader finds it. False when the file is open read-only, when
// it cannot be read or written, or when a text is longer than 1024 characters, holds CR or LF,
// or would be read back as something else ('=' in the key, a key that reads as a section,
// comment or empty line, ']' in the section).
bool IniWriteString(const char* section, const char* key, const char* value, const char* fileName,
                    bool convertValue);
bool IniWriteInt(const char* section, const char* key, int value, const char* fileName);

// Scrambles or unscrambles (the same call) a buffer in place with a key.
void IniScramble(char* buffer, size_t length, const char* key);

int IniGetLastError();
void IniClearLastError();
