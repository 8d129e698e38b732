#include "gfx/gimg.h"

void gimg_DestroyAll() {}

void gimg_LogAlive() {}
