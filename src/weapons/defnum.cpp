#include "weapons/defnum.h"

#include <cmath>
#include <cstdlib>

#include "core/mathrender.h"

int32_t defnum_Int(const char* text)
{
    if (!text) return 0;
    char* end = nullptr;
    long long v = strtoll(text, &end, 10);
    if (v > INT32_MAX) return INT32_MAX;
    if (v < INT32_MIN) return INT32_MIN;
    return (int32_t)v;
}

double defnum_Float(const char* text)
{
    if (!text) return 0.0;
    char* end = nullptr;
    double v = strtod(text, &end);
    return std::isfinite(v) ? v : 0.0;
}

int32_t defnum_Scale(double value, double scale)
{
    return math_TruncSat(value * scale);
}
