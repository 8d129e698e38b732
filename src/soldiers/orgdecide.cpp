// Stand-ins of the person decisions: see orgdecide.h.
#include "soldiers/orgdecide.h"

#include "world/dcb.h"

void org_Decide(Dcb*) { }

uint8_t org_GetEngagementMode(Dcb* person)
{
    return person ? person->person.engagement_mode : 0;
}
