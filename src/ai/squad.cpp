// Stand-ins of the squad command menu: see squad.h.
#include "ai/squad.h"

#include "core/svclog.h"

void squad_LoadMenuTexts()
{
    svclog_Add("squad_LoadMenuTexts");
}

void wingman_OpenMenu()
{
    svclog_Add("wingman_OpenMenu");
}
