/*
 * Logs each request to age the AI's alarms; nothing else happens.
 */
#include "ai/alarmsvc.h"

#include "core/svclog.h"

void ai_AgeAlarms()
{
    svclog_Add("ai_AgeAlarms");
}
