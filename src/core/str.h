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

// Copies n bytes of src (a name, a line of a file, bytes off the network) as
// text that a terminal or a log shows as it is: every control character
// (below 0x20, 0x7F, the C1 range U+0080..U+009F), NUL and every byte that is
// not part of a well-formed UTF-8 sequence becomes '?'; printable ASCII and
// well-formed UTF-8 stay. Returns 0, or -1 when the text was cut (never
// inside a UTF-8 sequence).
int str_PrintableN(char* dst, size_t cap, const char* src, size_t n);
// The same for a terminated text.
int str_Printable(char* dst, size_t cap, const char* src);
// In place: the text can only get shorter.
void str_MakePrintable(char* s);
