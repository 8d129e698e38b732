// The AI's mission-start reset, the alarms' ageing and the debug overlay: see ai.h.
#include "ai/ai.h"

#include "ai/aiteam.h"
#include "ai/brain.h"
#include "ai/task.h"
#include "ai/teamtask.h"
#include "core/svclog.h"
#include "soldiers/gamecmd.h"
#include "world/alarm.h"

void ai_ResetTeams()
{
    // The world's load made the teams of this mission; what is left of the
    // last one is an automatic room attack it had pending and teams that
    // lost every member.
    aiteam_ClearAutoRoom();
    aiteam_Compact();
    svclog_Add("ai_ResetTeams");
}

// Lowers every row of one list and closes the gaps of those that ran out.
static void AgeList(AlarmRow* rows, int32_t* count)
{
    int32_t kept = 0;
    const int32_t n = *count < 0 ? 0 : *count > ALARM_ROWS ? ALARM_ROWS : *count;
    for (int32_t i = 0; i < n; i++) {
        AlarmRow r = rows[i];
        r.value = (int32_t)((int64_t)r.value - AI_ALARM_AGE_STEP < INT32_MIN ? INT32_MIN
                                                                           : (int64_t)r.value - AI_ALARM_AGE_STEP);
        if (r.value <= 0) continue;
        rows[kept++] = r;
    }
    *count = kept;
}

void ai_AgeAlarms()
{
    AgeList(AlarmList1, &AlarmList1Count);
    AgeList(AlarmList2, &AlarmList2Count);
    svclog_Add("ai_AgeAlarms");
}

void ai_DrawDebugOverlay()
{
    svclog_Add("ai_DrawDebugOverlay");
    if (!GameCmdState.personDebug) return;
    for (int32_t i = 0; i < aiteam_Count(); i++) {
        const AITeam* t = aiteam_At(i);
        if (!t) continue;
        if (t->task) t->task->DebugDraw();
        for (int32_t k = 0; k < t->memberCount; k++)
            if (t->members[k] && t->members[k]->task) t->members[k]->task->DebugDraw();
    }
}
