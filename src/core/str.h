// Bounded text helpers. Every copy and format always terminates its output and
// tells whether the text had to be cut. Never use sprintf, strcpy or strcat.
#pragma once
#include <cstdarg>
#include <cstddef>

// Copies src into dst (cap bytes, terminator included). Returns 0, or -1 when
// the text was cut (dst still holds the terminated prefix). A NULL src copies "".
int str_Copy(char* dst, size_t cap, const char* src);

// Copies at most n characters of src.
int str_CopyN(char* dst, size_t cap, const char* src, size_t n);

// Appends src to the text already in dst. Returns 0, or -1 when cut.
int str_Append(char* dst, size_t cap, const char* src);

// printf into dst with the format given by the program, never by data.
// Returns 0, or -1 when the result was cut or the format failed.
int str_Format(char* dst, size_t cap, const char* fmt, ...) __attribute__((format(printf, 3, 4)));
int str_FormatV(char* dst, size_t cap, const char* fmt, va_list ap) __attribute__((format(printf, 3, 0)));

// ASCII case-insensitive comparisons (data names files and keys in any case).
int str_ICmp(const char* a, const char* b);
int str_NICmp(const char* a, const char* b, size_t n);

// Upper-cases the ASCII letters of s in place.
void str_Upper(char* s);
