#pragma once

// Conversion of zero-terminated texts in place between DOS code page 850, Windows code page
// 1252 and Mac Roman, the three character sets an ini file can declare for itself. The tables
// are built once at start-up; until then every conversion leaves the text as it is.

void CharsetInitTables();

void CharsetDosToWin(char* text);
void CharsetWinToDos(char* text);
void CharsetMacToDos(char* text);
void CharsetDosToMac(char* text);
// Mac Roman has no direct table to Windows: both go through DOS, byte by byte.
void CharsetWinToMac(char* text);
void CharsetMacToWin(char* text);
