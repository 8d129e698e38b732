// The connection icon: a network client whose server has gone quiet shows a
// small mast at the top left, with one to three crosses beside it for one to
// three or more quiet seconds, blinking; it fades away once packets come
// again. The picture "neticon1.tga" holds four square frames stacked
// downward (frame 0, the mast alone, is the blink).
#pragma once
#include <cstdint>

struct GImage;

enum
{
    NETICON_FRAMES = 4,
    NETICON_QUIET = 62, // updates without a packet before the icon shows
    NETICON_HOLD = 64, // the countdown a quiet update sets
    NETICON_BLINK = 10, // updates between blinks
};

struct NetIcon_t
{
    GImage* image; // null outside a network game's mission
    int32_t flags; // 1 while the server is quiet
    int32_t frame; // 1..3: the quiet seconds
    int32_t countdown;
    int32_t alpha; // 0..255
    int32_t blinkCountdown, blink;
};
extern NetIcon_t NetIcon;

// Mission start of a network game: the picture (the state cleared).
void client_LoadNetIcon();
void client_FreeNetIcon();
// Every client update: the quiet updates (Client.framesSinceLastPacket) of
// a client without the server on its machine feed the icon.
void client_NetIconUpdate();
// One step of the icon's state for a number of quiet updates; the client
// update's own step.
void neticon_Step(NetIcon_t* icon, int32_t quietUpdates);
// The frame drawn: the quiet frame while the icon is held and not blinking,
// else frame 0.
int32_t neticon_DrawnFrame(const NetIcon_t* icon);
void client_DrawNetIcon();
