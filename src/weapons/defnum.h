// Numbers of definition-file tokens, and the report line of a definition
// reader. Data can hold anything, so every
// conversion saturates at the int32 range instead of overflowing, and a token
// that is no number reads as 0.
#pragma once
#include <cstdint>

// A decimal integer (leading sign allowed), saturated.
int32_t defnum_Int(const char* text);
// A decimal fraction; 0 for no number, infinities and NaN.
double defnum_Float(const char* text);
// value x scale truncated toward zero, saturated.
int32_t defnum_Scale(double value, double scale);

// The error-log line of a definition file's fault:
// "FILE(LINE): NAME[ at AT][ with param PARAM]: MESSAGE" (null parts left out).
void defnum_Report(const char* file, int32_t line, const char* name, const char* at, const char* param,
                   const char* message);
