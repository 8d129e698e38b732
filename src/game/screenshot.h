// Screenshots of the back buffer into numbered files. Least form until they
// are built: the call is written to the service log.
#pragma once

// 0 when the picture was written.
int game_SaveScreenshot();
