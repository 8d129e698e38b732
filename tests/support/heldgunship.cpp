/*
 * Finds a gunship among the mission's items and pins it at a fixed offset from the player's body.
 * heldgunship_Hold needs both objects non-null, while heldgunship_Find may return null.
 */
#include "support/heldgunship.h"

#include <cmath>

#include "terrain/trnquery.h"
#include "world/dcb.h"
#include "world/itemdef.h"

Dcb* heldgunship_Find(int32_t id)
{
    for (int32_t i = 0; MItems && i < MItemCount; i++)
        if (MItems[i].type_index != 0 && MItems[i].def && MItems[i].def->id == id) return &MItems[i];
    return nullptr;
}

BinAngle heldgunship_Angle(double radians)
{
    // Half a turn is 2^31, one more than a signed 32-bit integer holds, hence the step through 64
    // bits.
    return (BinAngle)(int64_t)std::llround(radians * (2147483648.0 / M_PI));
}

void heldgunship_Hold(Dcb* heli, Dcb* body)
{
    const int32_t U = 65536;
    heli->move_fn = nullptr;
    heli->velocity = {};
    const int32_t x = body->place.x + 14 * U, y = body->place.y;
    heli->place = Orient { x, y, polytrn_HeightAt(x, y) + 3 * U, heldgunship_Angle(M_PI),
        heldgunship_Angle(-0.5), 0 };
    heli->prev_place = heli->place;
    // Aims from 1.6 units above the body's origin: with that origin at the same ground height, dz
    // is 1.4 units over dx 14, a pitch of about 5.7 degrees up.
    const double dx = heli->place.x - body->place.x, dz = heli->place.z - body->place.z - 1.6 * U;
    body->place.yaw = 0;
    body->place.pitch = heldgunship_Angle(std::atan2(dz, dx));
}
