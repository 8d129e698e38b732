// The zone messages as a client takes them (a joined client, or the host's
// own with control bit 0): records of {u8 kind, u16 length, payload}; kind
// 0 is SC_ZONE_PROGRESS, 1 SC_OBJECT_OWNER, 2 SC_OWNER_ENTRY, anything else
// runs (kind & 63) client frames. Whatever the input, the followed zone is an object in use
// and its bar's fraction stays within 0..1.
#include <cstdlib>

#include "catalogue_fuzz.h"
#include "core/netgame.h"
#include "fuzz_target.h"
#include "hud/hudpanel.h"
#include "mp/zonecap.h"
#include "soldiers/player.h"

int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    uint8_t control;
    ByteReader r = fuzz_BeginCatalogue(data, size, &control);
    NetGame = 1;
    LocalServer = control & 1;
    memset(OItems, 0, sizeof(Dcb) * DCB_TOTAL);
    // Four zones in the static pool (one far off) and, with bit 1, the
    // player's body among the people.
    for (int32_t i = 0; i < 4; i++) {
        DItems[i].type_index = 1;
        DItems[i].place.x = (i * 12) << 16;
    }
    DItemCount = 4;
    LocalPlayer.body = (control & 2) ? &OItems[1] : nullptr;
    if (LocalPlayer.body) LocalPlayer.body->type_index = 1;
    zone_ClientReset();
    for (int records = 0; records < 64 && br_Left(&r) >= 3; records++) {
        const uint8_t kind = br_U8(&r);
        uint16_t length = br_U16(&r);
        if (length > br_Left(&r)) length = (uint16_t)br_Left(&r);
        // A copy of exactly the payload's size, so that ASan sees any read past it.
        uint8_t* exact = new uint8_t[length ? length : 1];
        memcpy(exact, r.cur, length);
        br_Skip(&r, length);
        if (kind == 0)
            client_OnZoneProgress(nullptr, exact, length);
        else if (kind == 1)
            client_OnObjectOwner(nullptr, exact, length);
        else if (kind == 2)
            client_OnOwnerEntry(nullptr, exact, length);
        else
            for (int f = 0; f < (kind & 63); f++)
                zone_ClientFrame();
        delete[] exact;
        const ClientZoneTrack& z = ClientZone;
        if (z.zone && (dcb_NetIndex(z.zone) < 0 || !z.zone->type_index)) abort();
        float fraction = 0;
        if (hud_TakeOverFraction(z.shown, z.end, &fraction) && !(fraction >= 0.0f && fraction <= 1.0f))
            abort();
    }
    zone_ClientReset();
    LocalPlayer.body = nullptr;
    return 0;
}
