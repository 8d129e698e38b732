/*
 * Turns file tokens into bounded numbers and formats fault lines, keeping no state between calls.
 */
#include "weapons/defnum.h"

#include <cmath>
#include <cstdlib>

#include "core/errlog.h"
#include "core/mathrender.h"
#include "core/str.h"

int32_t defnum_Int(const char* text)
{
    if (!text) return 0;
    char* end = nullptr;
    long long v = strtoll(text, &end, 10);
    // strtoll itself stops at the 64-bit limits, so even an endless digit string ends here as
    // INT32_MAX or INT32_MIN.
    if (v > INT32_MAX) return INT32_MAX;
    if (v < INT32_MIN) return INT32_MIN;
    return (int32_t)v;
}

double defnum_Float(const char* text)
{
    if (!text) return 0.0;
    char* end = nullptr;
    double v = strtod(text, &end);
    // strtod accepts "inf" and "nan" and overflows to infinity; those become 0.
    return std::isfinite(v) ? v : 0.0;
}

int32_t defnum_Scale(double value, double scale)
{
    // The product is formed in double, so clamping happens after scaling.
    return math_TruncSat(value * scale);
}

void defnum_Report(const char* file, int32_t line, const char* name, const char* at, const char* param,
                   const char* message)
{
    char text[512];
    str_Format(text, sizeof text, "%s(%i): %s", file ? file : "", (int)line, name ? name : "");
    if (at) {
        str_Append(text, sizeof text, " at ");
        str_Append(text, sizeof text, at);
    }
    if (param) {
        str_Append(text, sizeof text, " with param ");
        str_Append(text, sizeof text, param);
    }
    str_Append(text, sizeof text, ": ");
    str_Append(text, sizeof text, message ? message : "");
    sys_ErrLog(text);
}
