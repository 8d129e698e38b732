#include "audio/sound.h"

void snd_ResetLoops(const char* name) { }
