// The AI alarm lists that loud events fill, as mission start clears them.
// Least form until they are built: each call is written to the service log.
#pragma once

void alarm_ClearAll();
void alarm_ResetCount();
