#pragma once

#include <cstdint>

#include "matlib/KVMatDlgExport.h"

// The database functions of the material library. They all work on the library's one global
// cursor and its record buffer ("the current record"). Results are 1 or 0. Text buffers are the
// caller's: at most max - 1 characters and a NUL are copied, nothing when max is 0. A null
// pointer or a process index outside 0 to 15 makes a call return 0 and change nothing.

// Opens the material file of the configured laser types; 0 when it cannot be opened.
KVMAT_EXPORT int16_t KVMAT_OPEN();
// Closes the file unless the material dialog is open; always 1.
KVMAT_EXPORT int16_t KVMAT_CLOSE();
// The name of the first record; an empty file gets the material "Standard" as its first record.
KVMAT_EXPORT int16_t KVMAT_GETFIRSTNAME(char* nameBuffer, uint16_t max);
// The name of the next record; 0 and the buffer untouched after the last one.
KVMAT_EXPORT int16_t KVMAT_GETNEXTNAME(char* nameBuffer, uint16_t max);
// Makes the first record of exactly this name current; 0 leaves the current record.
KVMAT_EXPORT int16_t KVMAT_MOVETOMAT(const char* material);
KVMAT_EXPORT int16_t KVMAT_GETMATDATA(char* text, double* thickness, uint32_t* textColour,
                                      uint32_t* backColour, uint16_t max);
// Into the record buffer only; KVMAT_SAVEMAT writes it.
KVMAT_EXPORT int16_t KVMAT_SETMATDATA(const char* material, const char* text, double thickness,
                                      uint32_t textColour, uint32_t backColour);
KVMAT_EXPORT int16_t KVMAT_GETMATPROC(int16_t i, uint16_t* kind, uint32_t* processNo, double* power,
                                      double* speed, double* frequency, uint16_t* unit,
                                      uint16_t* passes, uint32_t* airAssist, double* corrLimit);
KVMAT_EXPORT int16_t KVMAT_SETMATPROC(int16_t i, uint16_t kind, uint32_t processNo, double power,
                                      double speed, double frequency, uint16_t unit,
                                      uint16_t passes, int32_t airAssist, double corrLimit);
// Appends a zero record and makes it current.
KVMAT_EXPORT int16_t KVMAT_ADDNEWMAT();
// Writes the record buffer at the current index; 0 when the write fails.
KVMAT_EXPORT int16_t KVMAT_SAVEMAT();
// Speed and power of the first two processes of a material, for the print driver. Reopens the
// file and leaves it closed.
KVMAT_EXPORT int16_t KVMAT_GETPARAM(const char* material, double* engraveSpeed,
                                    double* engravePower, double* cutSpeed, double* cutPower);
// Prints the two values and returns the counter.
KVMAT_EXPORT int32_t DLLINITIALISE(int32_t address, int32_t counter);
