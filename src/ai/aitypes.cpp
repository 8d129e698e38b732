/*
 * Enables three fixed item ids one by one, then logs the call.
 */
#include "ai/aitypes.h"

#include "core/svclog.h"
#include "world/itemdef.h"

static const int32_t AiExtraTypes[] = { 4529, 4520, 1281 };

void ai_EnableExtraTypes()
{
    for (int32_t id : AiExtraTypes)
        item_EnableById(id);
    svclog_Add("ai_EnableExtraTypes");
}
