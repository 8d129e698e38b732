// File-name extensions, and the scrambling of particle definition files.
#pragma once
#include <cstddef>
#include <cstdint>

// 1 when the name's extension, taken from the first "." of its file-name part
// (folders are not looked at), equals ext (with its dot) ignoring case.
// Both NULL: 1; one NULL: 0.
int file_HasExtension(const char* name, const char* ext);

// Replaces everything after the first "." of the file-name part by ext
// (without dot), or appends "." and ext. cap is the size of the name buffer;
// -1 when the result would not fit (the name is left as it was), else 0.
int file_SetExtension(char* name, size_t cap, const char* ext);

// Particle definition files are stored scrambled with a 32-bit key that the
// particle loader is given. file_Descramble restores a buffer in place;
// file_Scramble (the tools) makes it. Both return 0 at once for a NULL buffer
// or a length of 0 or less, else 1.
int file_Descramble(void* buffer, int32_t length, uint32_t key);
int file_Scramble(void* buffer, int32_t length, uint32_t key);
