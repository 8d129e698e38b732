// Stand-ins of the person tick: see persontick.h.
#include "soldiers/persontick.h"

#include "world/dcb.h"

void org_Tick(Dcb*) { }

void org_GuardTick(Dcb* person)
{
    org_Tick(person);
}

void org_RequestAnimation(Dcb* person, int32_t id)
{
    if (person) person->person.queued_anim = id;
}
