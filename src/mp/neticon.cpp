/*
 * Turns the count of updates without a packet into a fading, blinking icon and draws it. The
 * update path changes the shared NetIcon state, and the draw path only reads it. Loading frees
 * first, so each load starts from zeroed state.
 */
#include "mp/neticon.h"

#include <cstring>

#include "core/netgame.h"
#include "gfx/draw2d.h"
#include "gfx/gimg.h"
#include "hud/hud.h"
#include "mp/client.h"

NetIcon_t NetIcon;

void client_LoadNetIcon()
{
    client_FreeNetIcon();
    if (!NetGame) return;
    NetIcon.image = hud_LoadImage("neticon1.tga", 0x631, 0x100000);
}

void client_FreeNetIcon()
{
    if (NetIcon.image) gimg_Destroy(NetIcon.image);
    memset(&NetIcon, 0, sizeof NetIcon);
}

void neticon_Step(NetIcon_t* icon, int32_t quiet)
{
    if (quiet > NETICON_QUIET) {
        icon->flags = 1;
        icon->countdown = NETICON_HOLD;
        const int32_t seconds = quiet / NETICON_QUIET;
        // At 62 updates to a step, quiet 63 gives frame 1, 124 gives 2, and 186 or more stays at
        // 3.
        icon->frame = seconds < NETICON_FRAMES - 1 ? seconds : NETICON_FRAMES - 1;
    }
    if (icon->countdown > 0) {
        icon->countdown--;
        if (icon->countdown == 1) {
            icon->flags = 0;
            icon->alpha = 0;
        } else if (icon->countdown < 32) {
            // From 255, 26 steps of 10 reach 0, within the 30 steps from countdown 31 down to 2.
            icon->alpha = icon->alpha > 10 ? icon->alpha - 10 : 0;
        } else {
            icon->alpha = icon->alpha < 255 - 64 ? icon->alpha + 64 : 255;
        }
    }
    if (--icon->blinkCountdown <= 0) {
        icon->blinkCountdown = NETICON_BLINK;
        icon->blink = !icon->blink;
    }
}

int32_t neticon_DrawnFrame(const NetIcon_t* icon)
{
    // A quiet step leaves countdown at 63, so the crosses outlast the last quiet step by one.
    return icon->countdown >= NETICON_HOLD - 2 && !icon->blink ? icon->frame & 3 : 0;
}

void client_NetIconUpdate()
{
    // The host's own client hears its server through memory: never quiet.
    if (!NetGame || LocalServer) return;
    neticon_Step(&NetIcon, Client.framesSinceLastPacket);
}

void client_DrawNetIcon()
{
    if (!NetGame || !ServerHasPlayer || !NetIcon.image || NetIcon.alpha <= 0) return;
    const int32_t w = Screen.width, h = Screen.height;
    const int32_t x = w / 25, y = h * 16 / 250, size = w * 32 / 1024;
    const int32_t rect[4] = { x, y, x + size, y + size };
    gimg_DrawFrame(
        NetIcon.image, rect, ((uint32_t)NetIcon.alpha << 24) | 0xFFFFFFu, neticon_DrawnFrame(&NetIcon));
}
