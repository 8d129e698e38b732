// Stand-ins of the blast reactions: see blast.h.
#include "world/blast.h"

#include "core/svclog.h"

void move_BlastPush(Dcb*, int32_t stagger, int32_t kind, int32_t x, int32_t y, Dcb*)
{
    svclog_Add("move_BlastPush %d %d %d %d", (int)stagger, (int)kind, (int)x, (int)y);
}

void move_NoteAttacker(Dcb*, const AmmoDef*, Dcb*)
{
    svclog_Add("move_NoteAttacker");
}
