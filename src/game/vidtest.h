// The video hardware test. Least form until it is built: the test is taken as
// done, so start-up goes on with the configured display mode.
#pragma once

// 1 done or skipped, 0 declined or failed. Always 1 for now.
int game_VideoTest();
