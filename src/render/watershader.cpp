#include "render/watershader.h"

// Kept as the assembler has always been given it, blanks and tabs included.
const char WaterShaderText[WATER_SHADER_CHARS + 1] = "\r\n"
                                                     " ps.1.1\r\n"
                                                     "\r\n"
                                                     "\r\n"
                                                     "  tex\t\t\tt0\r\n"
                                                     "  texm3x2pad\tt1, t0_bx2\r\n"
                                                     "  texm3x2tex\tt2, t0_bx2\r\n"
                                                     "  tex\t\t\tt3\r\n"
                                                     "\r\n"
                                                     "  mov\t\tr0, t2\r\n"
                                                     "  mul_x2\tr0.rgb, r0, v0\r\n"
                                                     "  mul_x4\tr0.rgb, r0, t3\r\n"
                                                     "  +mul_x2\tr0.a, t3.a, v0.a\r\n"
                                                     "\r\n";
