// The AI's alarm ageing, every 64th world tick. Least form until the AI's
// alarms are built: the call is logged.
#pragma once

void ai_AgeAlarms();
