#include "terrain/lightshader.h"

// Kept as the assembler has always been given it, blanks and tabs included.
const char LightShaderText[LIGHT_SHADER_CHARS + 1] = "\r\n"
                                                     " ps.1.1\r\n"
                                                     "  tex t0\r\n"
                                                     "  tex t1\r\n"
                                                     "  tex t2\r\n"
                                                     "  tex t3\r\n"
                                                     "  mov\t\tr0, t0\r\n"
                                                     "  dp3_sat\tr0, r0_bx2, t1_bx2\r\n"
                                                     "  mov\t\tr1, t2\r\n"
                                                     "  mul\t\tr1, r1, t3\r\n"
                                                     "  mul\t\tr0, r0, r1\r\n"
                                                     "  mul\t\tr0, r0, c0\r\n";
