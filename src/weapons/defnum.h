// Numbers of definition-file tokens. Data can hold anything, so every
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
