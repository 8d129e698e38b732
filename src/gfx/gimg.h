// Tiled 2-D images. None exist yet: the calls the device makes at shutdown and
// between missions are here, empty, until the image work fills them.
#pragma once

void gimg_DestroyAll();
// Logs one line per image still alive.
void gimg_LogAlive();
