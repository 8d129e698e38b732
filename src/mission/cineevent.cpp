// The cinematic's event list, its tick and its text file: see cineevent.h.
#include "mission/cineevent.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/lineread.h"
#include "core/math.h"
#include "core/mathrender.h"
#include "core/rand.h"
#include "core/str.h"
#include "world/dcb.h"

// Runs a cinematic as one global list of timed events sorted by start tick. Events are built by
// the cine_Add functions, called by code or by the text reader at a block's END, and the list owns
// them until they are deleted. Each cine_TickEvents call moves the clock by one, then starts,
// steps and finishes the events whose span covers it; the results land in the event's own fields
// and in CineView. Texts and attached objects are looked up through CineEventHooks while events
// are built, so the hooks must be set before that.
CineList_t CineList = { nullptr, nullptr, 0, -1, 0, 0 };
CineEventHooks_t CineEventHooks;
CineView_t CineView;

// ---- the list ---------------------------------------------------------------------------

CineEvent* cine_NewEvent(int32_t kind)
{
    // The limit counts events in the list, not those allocated, and a new event is in no list yet:
    // the caller must insert it or delete it. Null comes back when the list is full.
    if (CineList.count >= CINE_MAX_EVENTS) return nullptr;
    CineEvent* e = new CineEvent {};
    e->kind = kind;
    // -1 stands for "not set". A counter in particular holds its number until someone gives it a
    // target other than -1.
    e->target = e->countStep = e->value = e->total = -1;
    return e;
}

// Searches back from the tail, so events that arrive in order are placed at once. Events with the
// same start keep the order of insertion: a new 10 put into 0, 10, 20 lands after the old 10. That
// order is also the order in which they are ticked.
void cine_Insert(CineEvent* e)
{
    CineList_t& l = CineList;
    CineEvent* after = l.tail;
    while (after && after->start > e->start) after = after->prev;
    e->prev = after;
    e->next = after ? after->next : l.head;
    if (e->next)
        e->next->prev = e;
    else
        l.tail = e;
    if (after)
        after->next = e;
    else
        l.head = e;
    l.count++;
}

// Takes the event out without freeing it. It must really be in the list: with both links null it
// is taken for the only event, and head and tail are cleared. Its own links are cleared too, so a
// loop has to read next beforehand.
void cine_Unlink(CineEvent* e)
{
    CineList_t& l = CineList;
    if (e->prev)
        e->prev->next = e->next;
    else
        l.head = e->next;
    if (e->next)
        e->next->prev = e->prev;
    else
        l.tail = e->prev;
    e->prev = e->next = nullptr;
    l.count--;
}

void cine_DeleteAll()
{
    // Each unlink moves the head on, so the loop ends when the list is empty.
    while (CineEvent* e = CineList.head) {
        cine_Unlink(e);
        delete e;
    }
}

void cine_FreeGeneratedEvents()
{
    for (CineEvent* e = CineList.head; e;) {
        CineEvent* next = e->next;
        // cine_AddMoveCamera marks each flight as generated, also those read from a file, so the
        // flag alone would throw out the cinematic's own camera work. Hence flights are left in.
        if (e->generated && e->kind != CINE_MOVECAMERA) {
            cine_Unlink(e);
            delete e;
        }
        e = next;
    }
}

static int32_t Clamp32(int64_t v)
{
    return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : (int32_t)v;
}

// The earliest start and the latest end over the list, 0 and 0 when it is empty. Events 10 for 50
// ticks and 30 for 100 ticks give 10 and 130. Either pointer may be null.
void cine_Span(int32_t* first, int32_t* end)
{
    int64_t lo = 0, hi = 0;
    // Without this the starting 0 would count as an event's start, and a list beginning at tick 10
    // would report 0.
    bool any = false;
    for (const CineEvent* e = CineList.head; e; e = e->next) {
        const int64_t s = e->start, t = (int64_t)e->start + e->duration;
        lo = any ? std::min(lo, s) : s;
        hi = any ? std::max(hi, t) : t;
        any = true;
    }
    if (first) *first = Clamp32(lo);
    if (end) *end = Clamp32(hi);
}

// ---- built by code ----------------------------------------------------------------------

static CineEvent* Add(CineEvent* e, int32_t start, int32_t duration, int32_t flags)
{
    // Null goes straight through, so the result of cine_NewEvent can be handed in unchecked.
    if (!e) return nullptr;
    e->start = start;
    e->duration = duration;
    e->flags = flags;
    // Must come after start is set, as the insertion sorts by it.
    cine_Insert(e);
    return e;
}

// The event's step is not worked out here: it depends on duration and pause together and is filled
// in by cine_PrepareEvent, which has to run before the fade is ticked.
CineEvent* cine_AddImageFade(int32_t start, int32_t duration, const char* fileName, int32_t fadeType,
    int32_t pause, int32_t source, uint32_t colour, int32_t flags)
{
    CineEvent* e = cine_NewEvent(CINE_IMAGEFADE);
    if (!e) return nullptr;
    str_Copy(e->fileName, sizeof e->fileName, fileName);
    e->fadeType = fadeType;
    e->pause = pause;
    e->fadeSource = source;
    e->colour = colour;
    return Add(e, start, duration, flags);
}

CineEvent* cine_AddLetterbox(int32_t start, int32_t duration, int32_t fadeType)
{
    CineEvent* e = cine_NewEvent(CINE_LETTERBOX);
    if (!e) return nullptr;
    e->fadeType = fadeType;
    return Add(e, start, duration, 0);
}

CineEvent* cine_AddEditFade(int32_t start, int32_t duration, int32_t camBegin, int32_t camEnd)
{
    CineEvent* e = cine_NewEvent(CINE_EDITFADE);
    if (!e) return nullptr;
    // The mask wraps any index into the camera array and works only while CINE_CAMERAS is a power
    // of two. With 4 cameras, index 5 becomes 1.
    e->camBegin = camBegin & (CINE_CAMERAS - 1);
    e->camEnd = camEnd & (CINE_CAMERAS - 1);
    return Add(e, start, duration, 0);
}

// Gives an empty string, not null, when there is no hook or no such text, so callers test the
// first character.
static const char* MissionText(const char* id)
{
    const char* t = CineEventHooks.text ? CineEventHooks.text(id) : nullptr;
    return t ? t : "";
}

// A base of 62 ticks, 4 for each character, 16 for a line break and nothing for a carriage return.
// "AB", a break and "C" come to 62 + 8 + 16 + 4 = 90.
int32_t cine_TeletypeTicks(const char* text)
{
    int64_t n = 62;
    for (const char* p = text; *p; p++) n += *p == '\n' ? 12 + 4 : *p == '\r' ? 0 : 4;
    return Clamp32(n);
}

CineEvent* cine_AddTeletype(int32_t start, int32_t duration, const char* textId, float x, float y, int32_t font)
{
    CineEvent* e = cine_NewEvent(CINE_TELETYPE);
    if (!e) return nullptr;
    str_Copy(e->textId, sizeof e->textId, textId && textId[0] ? textId : "!EMPTY_TTID");
    const char* t = MissionText(e->textId);
    // When the text is not found its id is shown in its place, so a missing text is visible on the
    // screen.
    str_Copy(e->text, sizeof e->text, t[0] ? t : e->textId);
    // At most three lines.
    int32_t breaks = 0;
    for (char* p = e->text; *p; p++)
        if (*p == '\n' && ++breaks == 3) {
            *p = 0;
            break;
        }
    e->x = x;
    e->y = y;
    e->font = font;
    // The asked duration is only a minimum; a longer text stretches it. The ticks are counted
    // after the cut to three lines, so dropped lines add no time.
    return Add(e, start, std::max(duration, cine_TeletypeTicks(e->text)), 0);
}

CineEvent* cine_AddChapterMarker(int32_t start)
{
    return Add(cine_NewEvent(CINE_CHAPTERMARKER), start, Clamp32((int64_t)start + 31), 0);
}

// Takes the text itself and sets no text id. cine_AddTextFade looks an id up first, then comes
// through here.
CineEvent* cine_AddTextFadeOf(int32_t start, int32_t duration, const char* text, float x, float y, float width,
    float height, int32_t font, int32_t fadeIn, int32_t fadeOut, int32_t flags)
{
    CineEvent* e = cine_NewEvent(CINE_TEXTFADE);
    if (!e) return nullptr;
    str_Copy(e->text, sizeof e->text, text);
    e->x = x;
    e->y = y;
    e->width = width;
    e->height = height;
    e->font = font;
    e->fadeIn = fadeIn;
    e->fadeOut = fadeOut;
    return Add(e, start, duration, flags);
}

CineEvent* cine_AddTextFade(int32_t start, int32_t duration, const char* textId, float x, float y, float width,
    float height, int32_t font, int32_t fadeIn, int32_t fadeOut, int32_t flags)
{
    char id[CINE_TEXT_ID];
    str_Copy(id, sizeof id, textId && textId[0] ? textId : "!NO_TTID");
    const char* t = MissionText(id);
    CineEvent* e
        = cine_AddTextFadeOf(start, duration, t[0] ? t : id, x, y, width, height, font, fadeIn, fadeOut, flags);
    // Kept beside the text because cine_WriteText writes the id, not the words.
    if (e) str_Copy(e->textId, sizeof e->textId, id);
    return e;
}

CineEvent* cine_AddMoveCamera(int32_t start, int32_t duration, int32_t camIndex, const CineCamera& begin,
    const CineCamera& end, int32_t fov, int32_t curve, float curveParam, const CineAttach& attachBegin,
    const CineAttach& attachEnd)
{
    CineEvent* e = cine_NewEvent(CINE_MOVECAMERA);
    if (!e) return nullptr;
    e->camIndex = camIndex & (CINE_CAMERAS - 1);
    e->begin = begin;
    e->end = end;
    // The first tick of a flight reads the current place as the point it aims from, so it must
    // hold a real position before then.
    e->current = begin;
    e->fov = fov;
    e->curve = curve;
    e->curveParam = curveParam;
    e->attachBegin = attachBegin;
    e->attachEnd = attachEnd;
    e->generated = 1;
    // A flight begins 48 ticks before the given start. What would fall before tick 0 is cut from
    // the duration and noted in delay: start 100 for 200 ticks becomes 52 for 200, while start 20
    // for 100 ticks becomes 0 for 72 with a delay of 28.
    int64_t s = (int64_t)start - 48, d = duration;
    if (s < 0) {
        e->delay = Clamp32(-s);
        d += s;
        s = 0;
    }
    return Add(e, Clamp32(s), Clamp32(d), 0);
}

// The number shown stays at 0 after the event starts, until a target is set on the returned event;
// value and total are only stored here.
CineEvent* cine_AddCounter(
    int32_t start, int32_t duration, const char* label, int32_t value, int32_t total, float y, int32_t flags)
{
    CineEvent* e = cine_NewEvent(CINE_COUNTER);
    if (!e) return nullptr;
    str_Copy(e->label, sizeof e->label, label);
    e->value = value;
    e->total = total;
    e->xs[0] = 192;
    e->xs[1] = 692;
    e->xs[2] = 832;
    e->y = y;
    return Add(e, start, duration, flags);
}

// ---- ticking ----------------------------------------------------------------------------

float cine_Ease(int32_t curve, float p)
{
    // Maps progress 0..1 to 0..1. Curve 1 starts slowly, 2 ends slowly, 3 does both, and any other
    // number is a straight line. Half way, at p = 0.5, they give about 0.29, 0.71, 0.5 and 0.5.
    const float h = (float)M_PI * 0.5f;
    switch (curve) {
    case 1: return 1.0f - std::cos(p * h);
    case 2: return std::sin(p * h);
    case 3: return (1.0f + std::cos((float)M_PI + p * (float)M_PI)) * 0.5f;
    default: return p;
    }
}

// One degree is 2^32 / 360 rounded to 11930465, so 90 degrees gives 1073741850, a hair over the
// exact quarter turn. The cast goes through 64 bits because converting a negative double straight
// to an unsigned type is undefined; that way -90 wraps to three quarters of a turn.
static BinAngle ToBin(double degrees)
{
    // Wraps round the turn as the 32-bit angle does.
    const double t = std::fmod(degrees, 360.0) * 11930465.0;
    return (BinAngle)(uint32_t)(int64_t)t;
}

static double ToDegrees(BinAngle a)
{
    return (double)a / 11930465.0;
}

// Radians as the 32-bit angle, wrapped (a half turn either way is the same angle).
static BinAngle FromRad(double r)
{
    return (BinAngle)(uint32_t)(int64_t)(r * (2147483648.0 / M_PI));
}

static float Rad(BinAngle a)
{
    // Read as signed, so angles from half a turn upward come out negative: 0xC0000000 is -pi/2,
    // not 3pi/2.
    return (float)((int32_t)a * (M_PI / 2147483648.0));
}

// The attachment's object moves the camera record (mode 0 or no object
// leaves the record as read).
static void Resolve(const CineAttach& a, CineCamera* c, const Orient& from, int32_t tick)
{
    if (a.posId && a.posObject) {
        const Orient& o = a.posObject->place;
        if (a.posMode == 1) {
            // Mode 1 adds the offset along the world's axes, whatever way the object faces. The
            // sums are unsigned so that they wrap, as signed overflow is undefined.
            c->place.x = (int32_t)((uint32_t)o.x + (uint32_t)a.offset[0]);
            c->place.y = (int32_t)((uint32_t)o.y + (uint32_t)a.offset[1]);
            c->place.z = (int32_t)((uint32_t)o.z + (uint32_t)a.offset[2]);
        } else if (a.posMode == 2) {
            // Mode 2 carries the offset round with the object, through the matrix of its place.
            // The first two parts are negated before the transform and the third is not.
            FixedMatrix m;
            math_OrientToFixedMatrix(&m, &o);
            const FixedVec v { -a.offset[0], -a.offset[1], a.offset[2] };
            FixedVec out;
            math_TransformPoint(&m, &v, &out);
            c->place.x = out.x;
            c->place.y = out.y;
            c->place.z = out.z;
        }
    }
    if (a.angId && a.angObject) {
        const Orient& o = a.angObject->place;
        if (a.angMode == 1) {
            c->place.yaw = o.yaw + a.angles[0];
            c->place.pitch = o.pitch + a.angles[1];
            c->place.roll = o.roll + a.angles[2];
        } else if (a.angMode == 2) {
            // Mode 2 turns the camera towards the object as seen from the given point. The 16.16
            // coordinates are brought to whole units, in doubles so that far apart positions
            // cannot overflow.
            const double dx = ((double)o.x - from.x) / 65536.0, dy = ((double)o.y - from.y) / 65536.0,
                         dz = ((double)o.z - from.z) / 65536.0;
            const BinAngle yaw = a.angles[0] + FromRad(std::atan2(dy, dx));
            // The distance along the chosen heading, the yaw offset included, which the pitch is
            // measured against. With no offset it is the level distance: dx 3, dy 4, dz 5 gives 5,
            // hence a pitch of 45 degrees.
            const double h = dx * std::cos(Rad(yaw)) + dy * std::sin(Rad(yaw));
            c->place.yaw = yaw;
            c->place.pitch = a.angles[1] + FromRad(std::atan2(dz, h));
            c->place.roll = a.angles[2];
        } else if (a.angMode == 3) {
            BinAngle* out[3] = { &c->place.yaw, &c->place.pitch, &c->place.roll };
            for (int i = 0; i < 3; i++) {
                // Mode 3 shakes the angles round base with a noise wave, and angles gives the
                // strength: a sample of 16384 above the middle adds half of it. The three axes
                // read the wave 20000 apart so they do not move together; at tick 30000 the roll
                // reads phase 70000 % 65535 = 4465. The object must exist, though its place is not
                // used.
                const int32_t phase = (int32_t)(((int64_t)tick + i * 20000) % 65535);
                const int64_t n = math_WaveSample(WAVE_NOISE, phase) - 32768;
                *out[i] = a.base[i] + (BinAngle)(int32_t)(n * (int64_t)(int32_t)a.angles[i] / 32768);
            }
        }
    }
}

static void ToQuat(const Orient& o, ::Quat* q)
{
    Matrix3 m;
    math_Matrix3FromEuler(&m, (float)ToDegrees(o.yaw), (float)ToDegrees(o.pitch), (float)ToDegrees(o.roll));
    math_Matrix3ToQuat(&m, q);
}

static void Fly(CineEvent* e)
{
    // Copies are resolved afresh on each tick, so both ends follow moving objects while the event
    // keeps the records as read. The aim is taken from where the camera stood after the tick
    // before.
    CineCamera b = e->begin, en = e->end;
    const Orient from = e->current.place;
    Resolve(e->attachBegin, &b, from, CineList.tick);
    Resolve(e->attachEnd, &en, from, CineList.tick);
    const float s = cine_Ease(e->curve, e->progress);
    Orient& c = e->current.place;
    // Worked in doubles, as the difference of two 32-bit coordinates may not fit in 32 bits.
    c.x = (int32_t)(b.place.x + ((double)en.place.x - b.place.x) * s);
    c.y = (int32_t)(b.place.y + ((double)en.place.y - b.place.y) * s);
    c.z = (int32_t)(b.place.z + ((double)en.place.z - b.place.z) * s);
    ::Quat qa, qb, q;
    // The turn is blended between quaternions, which gives one smooth rotation; blending yaw,
    // pitch and roll apart could swing the long way round past the zero angle.
    ToQuat(b.place, &qa);
    ToQuat(en.place, &qb);
    math_QuatSlerp(&qa, &qb, s, &q);
    Matrix3 m;
    math_QuatToMatrix3(&q, &m);
    float yaw = 0, pitch = 0, roll = 0;
    math_Matrix3ToEuler(&m, &yaw, &pitch, &roll);
    c.yaw = ToBin(yaw);
    c.pitch = ToBin(pitch);
    c.roll = ToBin(roll);
    // When two flights move the same camera on one tick, the later one in the list wins.
    CineView.cameras[e->camIndex] = e->current;
}

// Runs on the tick equal to the event's start, just before that tick's first step. An event
// inserted when its start has already gone by is therefore stepped without this.
static void Start(CineEvent* e)
{
    switch (e->kind) {
    case CINE_IMAGEFADE:
        e->countdown = e->pause;
        e->level = e->fadeType == CINE_FADE_IN ? 0.0f : 1.0f;
        break;
    case CINE_LETTERBOX:
        // An event is stepped on both its first and its last tick, once more than its duration.
        // With 50 ticks the step is 0.02 and the level is full at the fiftieth step; the clamp in
        // Tick absorbs the extra one.
        e->step = e->duration > 0 ? 1.0f / (float)e->duration : 1.0f;
        e->level = e->fadeType == CINE_FADE_IN ? 0.0f : 1.0f;
        break;
    case CINE_EDITFADE:
        e->lastProgress = e->progress;
        if (CineEventHooks.crossFade) CineEventHooks.crossFade(0);
        break;
    case CINE_TELETYPE:
        e->shown = 0;
        e->countdown = 4;
        break;
    case CINE_TEXTFADE:
        e->alpha = 0;
        e->live = 0;
        break;
    case CINE_COUNTER:
        e->number = 0;
        e->countdown = 4;
        break;
    default:
        break;
    }
}

static void Tick(CineEvent* e)
{
    CineView_t& v = CineView;
    switch (e->kind) {
    case CINE_IMAGEFADE:
        // The level stands still through the pause and only then moves.
        if (e->countdown > 0) {
            e->countdown--;
        } else if (e->fadeType == CINE_FADE_IN) {
            e->level = std::min(1.0f, e->level + e->step);
        } else if (e->fadeType == CINE_FADE_OUT) {
            e->level = std::max(0.0f, e->level - e->step);
        } else {
            e->level = 1.0f;
        }
        break;
    case CINE_LETTERBOX:
        e->level = e->fadeType == CINE_FADE_IN ? std::min(1.0f, e->level + e->step)
                                               : std::max(0.0f, e->level - e->step);
        v.letterboxFading = 1;
        v.letterboxLevel = e->level;
        break;
    case CINE_EDITFADE:
        v.secondView = 1;
        // The main view is the old camera up to half way and the new one after, with the other
        // blended over it by at most a half. Progress 0.25 puts a quarter of the new view over the
        // old, 0.75 a quarter of the old over the new. At the swap both are mixed evenly, so it
        // does not show as a cut.
        if (e->progress < 0.5f) {
            v.mainCamera = e->camBegin;
            v.secondCamera = e->camEnd;
            v.blend = e->progress;
        } else {
            v.mainCamera = e->camEnd;
            v.secondCamera = e->camBegin;
            v.blend = 1.0f - e->progress;
        }
        e->lastProgress = e->progress;
        break;
    case CINE_TELETYPE: {
        const int32_t n = (int32_t)strlen(e->text);
        if (e->countdown > 0) {
            e->countdown--;
        } else if (e->shown < n) {
            e->shown++;
            // Looks at the character that comes next, so the longer wait falls before a line
            // break. After the last character this reads the closing zero, which is still inside
            // the text.
            e->countdown = e->text[e->shown] == '\n' ? 12 : 4;
        }
        break;
    }
    case CINE_TEXTFADE: {
        // Counts from 1. With a duration of 100 and a fade-out of 20, step 81 is still at 1.0,
        // step 100 is at 0.05 and the last, 101, at 0. Where the two fades overlap the fade-in has
        // precedence.
        const int32_t n = ++e->live;
        if (e->fadeIn > 0 && n < e->fadeIn)
            e->alpha = (float)n / (float)e->fadeIn;
        else if (e->fadeOut > 0 && n > e->duration - e->fadeOut)
            e->alpha = std::max(0.0f, (float)(e->duration - (n - 1)) / (float)e->fadeOut);
        else
            e->alpha = 1.0f;
        break;
    }
    case CINE_COUNTER:
        if (e->target == -1 || e->number == e->target) break;
        if (e->countdown > 0) {
            e->countdown--;
            break;
        }
        // Four ticks of waiting make a change on each fifth tick. The last change is cut to land
        // on the target, which the equality tests rely on: target 12 by steps of 5 goes 5, 10, 12.
        // Negative targets count down the same way.
        e->countdown = 4;
        if (e->target > 0)
            e->number = std::min(e->target, e->number + std::max(1, e->countStep));
        else
            e->number = std::max(e->target, e->number - std::max(1, e->countStep));
        if (e->number == e->target && CineEventHooks.counterSound) CineEventHooks.counterSound();
        break;
    case CINE_MOVECAMERA:
        Fly(e);
        break;
    default:
        break;
    }
}

// Runs after the step of the last tick and leaves the lasting state: bars that faded in stay up at
// exactly full level, and a cross-fade hands the view to its end camera.
static void Finish(CineEvent* e)
{
    CineView_t& v = CineView;
    if (e->kind == CINE_LETTERBOX) {
        v.letterboxFading = 0;
        v.letterboxShown = e->fadeType == CINE_FADE_IN;
        v.letterboxLevel = v.letterboxShown ? 1.0f : 0.0f;
    } else if (e->kind == CINE_EDITFADE) {
        v.mainCamera = e->camEnd;
        v.secondView = 0;
        if (CineEventHooks.crossFade) CineEventHooks.crossFade(1);
    }
}

// Spreads an image fade over the ticks left after its pause: 120 ticks with a pause of 20 give a
// step of 0.01. If the pause takes the whole duration, the step is 1 and nothing is divided by
// zero.
void cine_PrepareEvent(CineEvent* e)
{
    if (e->kind == CINE_IMAGEFADE) {
        const int64_t fading = (int64_t)e->duration - e->pause;
        e->step = fading > 0 ? (float)(1.0 / (double)fading) : 1.0f;
    }
}

// Each camera a flight moves holds, until its first flight starts, where
// that flight begins: the record is empty before, the world's origin under
// the ground, and an opening that fades in before its first flight showed
// the grass from below. The player's own view (camera 0) is the game's.
static void HoldBeforeFirstFlights(int32_t t)
{
    const CineEvent* first[CINE_CAMERAS] = {};
    for (const CineEvent* e = CineList.head; e; e = e->next)
        if (e->kind == CINE_MOVECAMERA && (!first[e->camIndex] || e->start < first[e->camIndex]->start))
            first[e->camIndex] = e;
    for (int32_t i = 1; i < CINE_CAMERAS; i++) {
        const CineEvent* e = first[i];
        if (!e || t >= e->start) continue;
        CineCamera c = e->begin;
        // The camera's own place is passed by reference as the point to aim from, so an attached
        // position, which is set first, is already in it when the angles are worked out.
        Resolve(e->attachBegin, &c, c.place, t);
        CineView.cameras[i] = c;
    }
}

void cine_TickEvents()
{
    const int32_t t = ++CineList.tick;
    HoldBeforeFirstFlights(t);
    // The next link is read after the event has been stepped, so hooks called from here must not
    // delete events.
    for (CineEvent* e = CineList.head; e; e = e->next) {
        const int64_t end = (int64_t)e->start + e->duration;
        // Both ends count. An event of duration 0 is started, stepped and finished on one single
        // tick, with progress 1. The end is kept in 64 bits because start plus duration may not
        // fit in 32.
        if (t < e->start || t > end) continue;
        e->progress = e->duration > 0 ? (float)((double)((int64_t)t - e->start) / e->duration) : 1.0f;
        if (t == e->start) Start(e);
        Tick(e);
        if (t == end) Finish(e);
    }
}

// ---- the text file ----------------------------------------------------------------------

namespace {

// The reader's values: they keep what a key set until a key sets them
// again, across blocks and files.
struct Reader
{
    // The block being read, 0 when none is open.
    int32_t kind;
    int32_t start, duration, flags;
    // Shared by the blocks, each with its own meaning: a is a fade type, a camera or a font; b a
    // fade source, an end camera, a field of view or the fade-in ticks; c a pause, a curve or the
    // fade-out ticks. A block that leaves its key out takes whatever an earlier block of another
    // kind put there.
    int32_t a, b, c;
    // An image's file name or a text id, by block.
    char name[CINE_FILE_NAME];
    uint32_t colour;
    float point[2], dimension[2];
    CineCamera begin, end;
    CineAttach attachBegin, attachEnd;
    float curveParam;
};
Reader s_read;

int32_t Int(const char* t)
{
    // Leading digits with an optional sign, as a C reader takes them; a
    // number past the 32 bits stops at their edge.
    const long long v = strtoll(t ? t : "", nullptr, 10);
    return Clamp32(v);
}

double Dec(const char* t)
{
    const double v = strtod(t ? t : "", nullptr);
    // The range keeps the product with 65536 in Units inside 32 bits: 32767 gives 2147418112.
    // Infinities and values that are not numbers become 0.
    return std::isfinite(v) ? std::clamp(v, -32767.0, 32767.0) : 0.0;
}

int32_t Units(const char* t)
{
    return (int32_t)(Dec(t) * 65536.0);
}

// Whole degrees only: "45.7" is read as 45.
BinAngle Degrees(const char* t)
{
    return ToBin((double)Int(t));
}

// An unknown word keeps the value the caller already had.
int32_t CameraWord(const char* t, int32_t keep)
{
    static const char* const kNames[CINE_CAMERAS] = { "CAMERA0", "CAMERA1", "CAMERA2", "CAMERA3" };
    for (int32_t i = 0; i < CINE_CAMERAS; i++)
        if (str_ICmp(t, kNames[i]) == 0) return i;
    return keep;
}

// A missing token is an empty string, which the number readers turn into 0, so short lines need no
// check of their own.
const char* Tok(const TokenLine* l, int32_t i)
{
    return i < l->count && l->tokens[i] ? l->tokens[i] : "";
}

void ReadAttach(const TokenLine* l, CineAttach* a)
{
    *a = CineAttach {};
    a->posMode = Int(Tok(l, 1));
    a->posId = Int(Tok(l, 2));
    for (int i = 0; i < 3; i++) a->offset[i] = Units(Tok(l, 3 + i));
    a->angMode = Int(Tok(l, 6));
    a->angId = Int(Tok(l, 7));
    for (int i = 0; i < 3; i++) a->angles[i] = Degrees(Tok(l, 8 + i));
    for (int i = 0; i < 3; i++) a->base[i] = Degrees(Tok(l, 11 + i));
    // Objects are looked up once, while the file is read, and the pointers are followed on later
    // ticks. They must exist by now and outlive the flight.
    if (CineEventHooks.object) {
        if (a->posId) a->posObject = CineEventHooks.object(a->posId);
        if (a->angId) a->angObject = CineEventHooks.object(a->angId);
    }
}

void ReadCamera(const TokenLine* l, CineCamera* c)
{
    *c = CineCamera {};
    c->place.x = Units(Tok(l, 1));
    c->place.y = Units(Tok(l, 2));
    c->place.z = Units(Tok(l, 3));
    c->place.yaw = Degrees(Tok(l, 4));
    c->place.pitch = Degrees(Tok(l, 5));
    c->place.roll = Degrees(Tok(l, 6));
}

int32_t FlagBits(const TokenLine* l)
{
    int32_t f = 0;
    for (int32_t i = 1; i < l->count; i++)
        if (str_ICmp(Tok(l, i), "RENDER_LAST") == 0) f |= CINE_FLAG_RENDER_LAST;
    return f;
}

// The block's event from the values; "END" of a MOVEOBJECT block, or with
// none open, stops the file.
int Close()
{
    Reader& r = s_read;
    switch (r.kind) {
    case CINE_IMAGEFADE:
        // The last two values are swapped on purpose of the parameter order: pause, held in c,
        // comes before source, held in b.
        cine_AddImageFade(r.start, r.duration, r.name, r.a, r.c, r.b, r.colour, 0);
        break;
    case CINE_LETTERBOX:
        cine_AddLetterbox(r.start, r.duration, r.a);
        break;
    case CINE_MOVECAMERA_BLOCK:
        cine_AddMoveCamera(r.start, r.duration, r.a, r.begin, r.end, r.b, r.c, r.curveParam, r.attachBegin,
            r.attachEnd);
        break;
    case CINE_EDITFADE:
        cine_AddEditFade(r.start, r.duration, r.a, r.b);
        break;
    case CINE_TELETYPE:
        cine_AddTeletype(r.start, r.duration, r.name, r.point[0], r.point[1], r.a);
        break;
    case CINE_CHAPTERMARKER:
        cine_AddChapterMarker(r.start);
        break;
    case CINE_TEXTFADE:
        cine_AddTextFade(r.start, r.duration, r.name, r.point[0], r.point[1], r.dimension[0], r.dimension[1], r.a,
            r.b, r.c, r.flags);
        break;
    default:
        return 1;
    }
    // Only these and the kind are cleared between blocks; the rest carries over to the next one.
    r.start = r.duration = r.flags = 0;
    r.kind = 0;
    return 0;
}

struct BlockWord
{
    const char* word;
    int32_t kind;
};
const BlockWord kBlocks[] = {
    { "CHAPTERMARKER", CINE_CHAPTERMARKER },
    { "EDITFADE", CINE_EDITFADE },
    { "IMAGEFADE", CINE_IMAGEFADE },
    { "LETTERBOX", CINE_LETTERBOX },
    { "MOVECAMERA", CINE_MOVECAMERA_BLOCK },
    { "MOVEOBJECT", CINE_MOVEOBJECT_BLOCK },
    { "TELETYPE", CINE_TELETYPE },
    { "TEXTFADE", CINE_TEXTFADE },
};

bool In(int32_t kind, int32_t a, int32_t b = -1)
{
    return kind == a || kind == b;
}

} // namespace

int cine_ReadText(const char* data, size_t size)
{
    // A writable copy, since the keyed form is opened in the buffer it is given and the caller's
    // data is const.
    std::vector<char> raw(data, data + size);
    const char* body = raw.data();
    size_t n = size;
    if (size >= DEF_KEYED_HEAD && memcmp(data, "KDF1", DEF_KEYED_HEAD) == 0)
        body = cfg_OpenKeyedDef(raw.data(), size, DEFKEY_CINEMATIC, &n);
    // The line reader splits at CR LF only.
    std::vector<char> text;
    text.reserve(n + n / 8 + 1);
    for (size_t i = 0; i < n; i++) {
        // Puts a CR before a bare LF and leaves an existing CR LF pair as it is, so files with
        // either ending split into lines.
        if (body[i] == '\n' && (i == 0 || body[i - 1] != '\r')) text.push_back('\r');
        text.push_back(body[i]);
    }
    const size_t len = text.size();
    text.push_back(0);
    return cfg_ReadDefText(text.data(), len, cine_ReadLine, 0);
}

// Makes a file independent of those read before it; without this call, values from an earlier file
// fill in for missing keys.
void cine_ResetReader()
{
    s_read = Reader {};
}

// Takes one line's tokens and returns 0 to go on or 1 to stop the file. Most keys only store a
// value, and only inside a block that uses them; the event is made at END.
int cine_ReadLine(TokenLine* l, int32_t)
{
    if (!l || l->count <= 0) return 0;
    Reader& r = s_read;
    const char* key = Tok(l, 0);
    const char* v = Tok(l, 1);
    auto is = [key](const char* k) { return str_ICmp(key, k) == 0; };
    const int32_t k = r.kind;

    if (is("BACKUP_DIR")) return 0;
    if (is("EDITOR_FLAGS")) {
        for (int32_t i = 1; i < l->count && i <= 29 && Tok(l, i)[0]; i++) {
            if (str_ICmp(Tok(l, i), "Show_Ticks") == 0) CineList.editorFlags |= CINE_EDITOR_SHOW_TICKS;
            if (str_ICmp(Tok(l, i), "Use_System_Events") == 0) CineList.editorFlags |= CINE_EDITOR_SYSTEM_EVENTS;
        }
        return 0;
    }
    if (is("PRIMARYCAMERA_INDEX")) {
        CineList.primaryCamera = CameraWord(v, CineList.primaryCamera);
        return 0;
    }
    if (is("BEGIN")) {
        for (const BlockWord& b : kBlocks)
            if (str_ICmp(v, b.word) == 0) {
                r.kind = b.kind;
                // Cleared for each flight, or one without attachment lines would stay tied to the
                // object of the flight before. The begin and end records are not cleared.
                if (b.kind == CINE_MOVECAMERA_BLOCK) r.attachBegin = r.attachEnd = CineAttach {};
            }
        return 0;
    }
    if (is("END")) return Close();
    if (is("TICKS_START")) {
        r.start = Int(v);
    } else if (is("TICKS_DURATION")) {
        r.duration = Int(v);
    } else if (is("FLAGS")) {
        // Several FLAGS lines in a block add up until its END clears them.
        r.flags |= FlagBits(l);
    } else if (is("FILENAME") && k == CINE_IMAGEFADE) {
        str_Copy(r.name, sizeof r.name, v);
    } else if (is("FADETYPE") && In(k, CINE_IMAGEFADE, CINE_LETTERBOX)) {
        if (str_ICmp(v, "FADEIN") == 0) r.a = CINE_FADE_IN;
        if (str_ICmp(v, "FADEOUT") == 0) r.a = CINE_FADE_OUT;
        if (str_ICmp(v, "FADESTAY") == 0) r.a = CINE_FADE_STAY;
    } else if (is("FADESOURCE") && k == CINE_IMAGEFADE) {
        if (str_ICmp(v, "IMAGE") == 0) r.b = 0;
        if (str_ICmp(v, "RGB") == 0) r.b = 1;
    } else if (is("RGB") && k == CINE_IMAGEFADE) {
        // Opaque colour with each part cut to 8 bits: 255, 128, 0 gives 0xFFFF8000, and 256
        // becomes 0.
        r.colour = 0xFF000000u + ((uint32_t)(Int(Tok(l, 1)) & 255) << 16) + ((uint32_t)(Int(Tok(l, 2)) & 255) << 8)
            + (uint32_t)(Int(Tok(l, 3)) & 255);
    } else if (is("PAUSETICKS") && k == CINE_IMAGEFADE) {
        r.c = Int(v);
    } else if ((is("CINDEX") || is("CINDEX_BEGIN")) && In(k, CINE_MOVECAMERA_BLOCK, CINE_EDITFADE)) {
        r.a = CameraWord(v, r.a);
    } else if (is("CINDEX_END") && k == CINE_EDITFADE) {
        r.b = CameraWord(v, r.b);
    } else if (is("CBEGIN") && k == CINE_MOVECAMERA_BLOCK) {
        ReadCamera(l, &r.begin);
    } else if (is("CEND") && k == CINE_MOVECAMERA_BLOCK) {
        ReadCamera(l, &r.end);
        // CEND puts the field of view and the curve back to their defaults, so FOV, CURVE_TYPE and
        // CURVE_PARAM take effect only when they come after it in the block.
        r.b = CINE_DEFAULT_FOV;
        r.c = 0;
        r.curveParam = 0;
    } else if (is("CBEGIN_COM") && k == CINE_MOVECAMERA_BLOCK) {
        ReadAttach(l, &r.attachBegin);
    } else if (is("CEND_COM") && k == CINE_MOVECAMERA_BLOCK) {
        ReadAttach(l, &r.attachEnd);
    } else if (is("FOV") && k == CINE_MOVECAMERA_BLOCK) {
        r.b = Int(v);
    } else if (is("CURVE_TYPE") && k == CINE_MOVECAMERA_BLOCK) {
        r.c = Int(v);
    } else if (is("CURVE_PARAM") && k == CINE_MOVECAMERA_BLOCK) {
        r.curveParam = (float)Dec(v);
    } else if (is("TTID") && In(k, CINE_TELETYPE, CINE_TEXTFADE)) {
        // The shared name field is sized for file names, so the id is cut here to the length of a
        // text id.
        str_CopyN(r.name, sizeof r.name, v, CINE_TEXT_ID - 1);
    } else if (is("TEXT_POINT") && In(k, CINE_TELETYPE, CINE_TEXTFADE)) {
        r.point[0] = (float)Dec(Tok(l, 1));
        r.point[1] = (float)Dec(Tok(l, 2));
    } else if (is("FONTINDEX") && In(k, CINE_TELETYPE, CINE_TEXTFADE)) {
        r.a = Int(v);
    } else if (is("TEXT_DIMENSION") && k == CINE_TEXTFADE) {
        r.dimension[0] = (float)Dec(Tok(l, 1));
        r.dimension[1] = (float)Dec(Tok(l, 2));
    } else if (is("FADEIN_TICKS") && k == CINE_TEXTFADE) {
        r.b = Int(v);
    } else if (is("FADEOUT_TICKS") && k == CINE_TEXTFADE) {
        r.c = Int(v);
    }
    return 0;
}

// ---- written form -----------------------------------------------------------------------

static void Put(char* out, size_t cap, const char* fmt, ...) __attribute__((format(printf, 3, 4)));
static void Put(char* out, size_t cap, const char* fmt, ...)
{
    // Room for the longest event text plus the key in front of it.
    char line[CINE_TEXT + 64];
    va_list ap;
    va_start(ap, fmt);
    str_FormatV(line, sizeof line, fmt, ap);
    va_end(ap);
    str_Append(out, cap, line);
}

void cine_WriteText(const CineEvent* e, char* out, size_t cap)
{
    static const char* const kNames[8]
        = { "", "IMAGEFADE", "LETTERBOX", "", "EDITFADE", "TELETYPE", "CHAPTERMARKER", "TEXTFADE" };
    // Kinds with an empty name here or a number above 7 write nothing, so camera flights and
    // counters do not appear in the output.
    if (e->kind < 1 || e->kind > 7 || !kNames[e->kind][0]) return;
    Put(out, cap, "BEGIN %s\n", kNames[e->kind]);
    if (e->flags & CINE_FLAG_RENDER_LAST) Put(out, cap, "\tFLAGS          RENDER_LAST\n");
    Put(out, cap, "\tTICKS_START    %d\n\tTICKS_DURATION %d\n", (int)e->start, (int)e->duration);
    switch (e->kind) {
    case CINE_IMAGEFADE:
        Put(out, cap, "\tPAUSETICKS     %d\n", (int)e->pause);
        Put(out, cap, "\tFADETYPE       %s\n",
            e->fadeType == CINE_FADE_IN ? "FADEIN" : e->fadeType == CINE_FADE_OUT ? "FADEOUT" : "FADESTAY");
        Put(out, cap, "\tFADESOURCE     %s\n", e->fadeSource ? "RGB" : "IMAGE");
        Put(out, cap, "\tFILENAME       \"%s\"\n", e->fileName);
        Put(out, cap, "\tRGB            %d, %d, %d\n", (int)((e->colour >> 16) & 255), (int)((e->colour >> 8) & 255),
            (int)(e->colour & 255));
        break;
    case CINE_LETTERBOX:
        // Anything but a fade-in is written as FADEOUT, just as the tick treats it.
        Put(out, cap, "\tFADETYPE       %s\n", e->fadeType == CINE_FADE_IN ? "FADEIN" : "FADEOUT");
        break;
    case CINE_EDITFADE:
        Put(out, cap, "\tCINDEX_BEGIN   CAMERA%.1d\n\tCINDEX_END     CAMERA%.1d\n", (int)e->camBegin, (int)e->camEnd);
        break;
    case CINE_TELETYPE:
        // Positions are written as whole numbers, so 10.75 comes back as 10 when the text is read
        // again.
        Put(out, cap, "\tTTID           %s\n\tTEXT_POINT     %.3d %.3d\n\tFONTINDEX      %d\n", e->textId, (int)e->x,
            (int)e->y, (int)e->font);
        break;
    case CINE_TEXTFADE:
        Put(out, cap, "\tTTID           %s\n\tTEXT_POINT     %.3d %.3d\n\tTEXT_DIMENSION %.3d %.3d\n", e->textId,
            (int)e->x, (int)e->y, (int)e->width, (int)e->height);
        Put(out, cap, "\tFONTINDEX      %d\n\tFADEIN_TICKS   %d\n\tFADEOUT_TICKS  %d\n", (int)e->font, (int)e->fadeIn,
            (int)e->fadeOut);
        break;
    default:
        break;
    }
    Put(out, cap, "END\n\n");
}
