// "PUBPCID": the identity a joining player carries in its connect data. The
// identity bytes and their CRC-32 are scrambled with a session key taken as
// decimal text and written as letters 'A' to 'P', one letter a nibble, the
// low nibble first. The server tries each of its recent session keys.
#pragma once
#include <cstdint>

enum
{
    PUBID_TEXT = 16,
    PUBID_BYTES = 256
};

// The letters of bytes: 2n letters and a NUL; -1 when out (cap) is too small.
int32_t pubid_BytesToLetters(const uint8_t* bytes, int32_t n, char* out, int32_t cap);
// Bytes of letters: the count, or -1 for an odd length, a letter outside
// 'A'..'P' or more bytes than cap.
int32_t pubid_LettersToBytes(const char* letters, uint8_t* out, int32_t cap);
// XORs the bytes in place with the stream of the key (the same call undoes it).
void pubid_Scramble(uint8_t* bytes, int32_t n, uint32_t key);
// The identity text (at most 16 characters) as its PUBPCID value under the key.
int32_t pubid_Encode(const char* identity, uint32_t key, char* out, int32_t cap);
// The identity of a PUBPCID value under the key: 0 with the text (cap at
// least 17), or -1 when the value does not read or its CRC does not match.
int32_t pubid_Decode(const char* letters, uint32_t key, char* identity, int32_t cap);
