// Cinematic files: any bytes (plain or behind the keyed head) are read into
// the event list, ticked through the whole of their span and written back,
// with every text, index and count inside its field.
#include <cstdlib>
#include <cstring>

#include "fuzz_target.h"
#include "mission/cineevent.h"
#include "world/dcb.h"

static const char* Text(const char* id)
{
    // A long text for one id, so that the cut at three lines and the
    // typing run over real text.
    return id[0] == 'L' ? "line one\nline two\nline three\nline four" : "";
}

// Objects 5 and 502 exist, so that the flights' attachments move cameras.
static Dcb* Object(int32_t id)
{
    static Dcb o {};
    o.place = Orient { 5 << 16, -3 << 16, 2 << 16, 0x10000000u, 0, 0 };
    return id == 5 || id == 502 ? &o : nullptr;
}

int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    cine_DeleteAll();
    cine_ResetReader();
    CineList.tick = -1;
    CineView = CineView_t {};
    CineEventHooks = CineEventHooks_t {};
    CineEventHooks.text = Text;
    CineEventHooks.object = Object;
    cine_ReadText((const char*)data, size);
    if (CineList.count < 0 || CineList.count > CINE_MAX_EVENTS) abort();
    char out[4096];
    for (CineEvent* e = CineList.head; e; e = e->next) {
        if (strnlen(e->fileName, sizeof e->fileName) == sizeof e->fileName) abort();
        if (strnlen(e->textId, sizeof e->textId) == sizeof e->textId) abort();
        if (strnlen(e->text, sizeof e->text) == sizeof e->text) abort();
        if (e->camIndex < 0 || e->camIndex >= CINE_CAMERAS || e->camBegin < 0 || e->camBegin >= CINE_CAMERAS
            || e->camEnd < 0 || e->camEnd >= CINE_CAMERAS)
            abort();
        cine_PrepareEvent(e);
        out[0] = 0;
        cine_WriteText(e, out, sizeof out);
    }
    // A few hundred ticks from the first event's start.
    int32_t first = 0, end = 0;
    cine_Span(&first, &end);
    CineList.tick = first > 0 ? first - 1 : -1;
    for (int i = 0; i < 400 && CineList.tick < end; i++) cine_TickEvents();
    if (CineView.mainCamera < 0 || CineView.mainCamera >= CINE_CAMERAS) abort();
    cine_DeleteAll();
    return 0;
}
