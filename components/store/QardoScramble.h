#pragma once

#include <cstdint>

// Password copies and the scramble tables of volume blocks. The fixed sequence, the fixed text and
// the derivation are this store's own; every open of a volume derives the same tables.

constexpr uint32_t kQardoPasswordSize = 32;

// The scrambled copy of a password (at most 31 characters), NUL-padded to 32 bytes; all zero
// for an empty password. Any byte of a copy may be 0, its first one included, so whether there
// is a password is told by the password itself, never by the copy.
void QardoScramblePassword(const char* password, unsigned char out[kQardoPasswordSize]);
// Fills n bytes of scramble table: from the fixed text alone when `scrambledPassword` is null
// (no password), else from the fixed text and the password's scrambled copy.
void QardoDeriveScrambleTable(const unsigned char* scrambledPassword, unsigned char* table,
                              uint32_t n);
// The per-block byte of mode 1, from the low byte of the block number.
unsigned char QardoBlockScrambleByte(uint32_t block);
// The per-record byte of a block-compressed volume, from the record's stored length.
unsigned char QardoRecordScrambleByte(uint32_t length);
