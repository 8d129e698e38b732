// The events of a cinematic and its text file: one list of events sorted by
// start tick, ticked one world tick at a time, filled from the mission's
// cinematic file (or by the endings' own code) and written back as text.
// Nothing here draws: the playback (mission/cine.h) draws what the events'
// state says and owns their pictures and fonts.
#pragma once
#include <cstddef>
#include <cstdint>

#include "core/math.h"

struct Dcb;
struct GImage;
struct TokenLine;

enum : int32_t
{
    CINE_IMAGEFADE = 1,
    CINE_LETTERBOX = 2,
    CINE_MOVECAMERA_BLOCK = 3, // the block's kind; the event built is CINE_MOVECAMERA
    CINE_EDITFADE = 4,
    CINE_TELETYPE = 5,
    CINE_CHAPTERMARKER = 6,
    CINE_TEXTFADE = 7,
    CINE_MOVECAMERA = 10,
    CINE_COUNTER = 11,
    CINE_MOVEOBJECT_BLOCK = 12, // closes the file: nothing after it is read

    CINE_FADE_IN = 1,
    CINE_FADE_OUT = 2,
    CINE_FADE_STAY = 3,

    CINE_FLAG_RENDER_LAST = 1,

    CINE_CAMERAS = 4,
    CINE_FONT_SLOTS = 16,
    CINE_FILE_NAME = 256,
    CINE_TEXT_ID = 64,
    CINE_TEXT = 1024,
    // A cinematic with more events is cut there: the longest of ours has a
    // few dozen, and every tick walks the whole list.
    CINE_MAX_EVENTS = 2048,
    // 80 degrees in 16.16, every view's field of view.
    CINE_DEFAULT_FOV = 5242880,
    // The colour of an image fade whose picture cannot be read.
    CINE_MISSING_PICTURE = (int32_t)0xFF303060,
};

// A camera of the playback's table: the view's position and angles, then
// room the views do not use (88 bytes in all).
struct CineCamera
{
    Orient place;
    uint8_t unused[64];
};
static_assert(sizeof(CineCamera) == 88, "a camera record is 88 bytes");

// How a flight's begin or end camera follows the mission's objects.
struct CineAttach
{
    int32_t posMode; // 0 none, 1 object position + offset, 2 offset in the object's frame
    int32_t posId; // the object's mission id, 0 none
    int32_t offset[3]; // 16.16
    int32_t angMode; // 0 none, 1 object angles + values, 2 look at the object, 3 shake
    int32_t angId;
    BinAngle angles[3];
    BinAngle base[3];
    Dcb* posObject; // looked up once, when the line is read
    Dcb* angObject;
};

struct CineEvent
{
    int32_t kind; // CINE_* event kind
    int32_t start, duration; // cinematic ticks
    float progress; // (tick - start) / duration while live
    int32_t generated; // 1: made by the program (every camera flight too)
    int32_t flags; // CINE_FLAG_*
    CineEvent* prev;
    CineEvent* next;

    // image fade and letterbox
    char fileName[CINE_FILE_NAME];
    uint32_t colour; // 0xAARRGGBB
    int32_t fadeType; // CINE_FADE_*
    int32_t fadeSource; // 0 picture file, 1 colour
    int32_t pause, countdown;
    float step, level;
    GImage* image; // the playback's

    // cross-fade: the cameras; flight: camIndex
    int32_t camBegin, camEnd;
    float lastProgress;

    // teletype and text fade
    char textId[CINE_TEXT_ID];
    char text[CINE_TEXT];
    int32_t font; // a font slot 0..15; a text fade's -1..-3 are the HUD fonts
    float x, y, width, height; // virtual 1024 x 768
    int32_t shown; // teletype: characters shown
    int32_t fadeIn, fadeOut, live;
    float alpha;

    // camera flight
    int32_t camIndex;
    CineCamera begin, end, current;
    CineAttach attachBegin, attachEnd;
    int32_t fov; // 16.16 degrees, kept but not used by the views
    int32_t curve; // 0 linear, 1 ease in, 2 ease out, 3 both
    float curveParam;
    int32_t delay; // the part cut off a negative start

    // counter (the winning ending's scores)
    char label[CINE_TEXT];
    int32_t target, countStep, value, total; // -1: none
    float xs[3];
    int32_t number; // shown
};

// The sorted list and the reader's state.
struct CineList_t
{
    CineEvent* head;
    CineEvent* tail;
    int32_t count;
    int32_t tick; // -1 before the first tick
    int32_t primaryCamera; // the file's "PRIMARYCAMERA_INDEX"
    uint32_t editorFlags; // never cleared while the program runs
};
extern CineList_t CineList;

enum : uint32_t
{
    CINE_EDITOR_SHOW_TICKS = 1,
    CINE_EDITOR_SYSTEM_EVENTS = 2, // the loading sequence goes in front
};

// What the events ask of the rest of the game. Each may be null.
struct CineEventHooks_t
{
    // The mission's text of a text id (section "CineText"); "" when none.
    const char* (*text)(const char* id);
    // The object of a mission id, for the flights' attachments.
    Dcb* (*object)(int32_t missionId);
    // A counter reached its target.
    void (*counterSound)();
    // A cross-fade started or finished (the sound's level goes up by 1.66
    // and back while it runs).
    void (*crossFade)(int32_t finished);
};
extern CineEventHooks_t CineEventHooks;

// ---- the list ----
// A zeroed event of the kind (null when the list is full); not yet in the list.
CineEvent* cine_NewEvent(int32_t kind);
// Into the list by start tick: after every event whose start is <= its own.
void cine_Insert(CineEvent* e);
void cine_Unlink(CineEvent* e);
// Every event unlinked and deleted (the playback releases their pictures first).
void cine_DeleteAll();
// Every generated event other than the camera flights, deleted.
void cine_FreeGeneratedEvents();
// The smallest start and the largest start + duration (0, 0 for an empty
// list); kept inside int32_t however far the file's numbers reach.
void cine_Span(int32_t* first, int32_t* end);

// ---- events built by code (each goes into the list; null when full) ----
CineEvent* cine_AddImageFade(int32_t start, int32_t duration, const char* fileName, int32_t fadeType,
    int32_t pause, int32_t source, uint32_t colour, int32_t flags);
CineEvent* cine_AddLetterbox(int32_t start, int32_t duration, int32_t fadeType);
CineEvent* cine_AddEditFade(int32_t start, int32_t duration, int32_t camBegin, int32_t camEnd);
// The text is the mission's text of the id, else the id itself ("!EMPTY_TTID"
// for none), cut after its third line; a shorter duration than the text
// needs to be typed is raised to it.
CineEvent* cine_AddTeletype(int32_t start, int32_t duration, const char* textId, float x, float y, int32_t font);
CineEvent* cine_AddChapterMarker(int32_t start);
// The mission's text of the id, else the id ("!NO_TTID" for none).
CineEvent* cine_AddTextFade(int32_t start, int32_t duration, const char* textId, float x, float y,
    float width, float height, int32_t font, int32_t fadeIn, int32_t fadeOut, int32_t flags);
// The same with its text as given (the endings' own lines).
CineEvent* cine_AddTextFadeOf(int32_t start, int32_t duration, const char* text, float x, float y,
    float width, float height, int32_t font, int32_t fadeIn, int32_t fadeOut, int32_t flags);
// A flight's start is its block's start - 48; a negative one becomes 0 and
// shortens the flight by as much (kept as its delay).
CineEvent* cine_AddMoveCamera(int32_t start, int32_t duration, int32_t camIndex, const CineCamera& begin,
    const CineCamera& end, int32_t fov, int32_t curve, float curveParam, const CineAttach& attachBegin,
    const CineAttach& attachEnd);
CineEvent* cine_AddCounter(int32_t start, int32_t duration, const char* label, int32_t value, int32_t total,
    float y, int32_t flags);

// ---- ticking ----
// The minimum duration of a typed text: 62 + 4 a character other than CR,
// + 12 a line feed.
int32_t cine_TeletypeTicks(const char* text);
// The step of an image fade (1 / (duration - pause)); the playback loads
// the pictures and fonts.
void cine_PrepareEvent(CineEvent* e);
// One tick: tick + 1, then every live event (start <= tick <= start +
// duration) in list order gets its progress, Start on its first tick, Tick,
// and Finish on its last.
void cine_TickEvents();
// The playback's state the events change while they tick.
struct CineView_t
{
    int32_t mainCamera; // 0 is the game's own view
    int32_t secondView; // a cross-fade draws its second camera
    int32_t secondCamera;
    float blend;
    int32_t letterboxFading, letterboxShown;
    float letterboxLevel;
    CineCamera cameras[CINE_CAMERAS];
};
extern CineView_t CineView;
// The eased share of a flight's path at its progress.
float cine_Ease(int32_t curve, float progress);

// ---- the text file ----
// The file reader's line callback: 0 goes on, 1 stops ("END" of a
// MOVEOBJECT block, or with no block open). Called with null at the end.
int cine_ReadLine(TokenLine* line, int32_t lineNumber);
// A whole cinematic file's bytes read into the list: plain text, or
// scrambled behind the keyed files' "KDF1" head; lines may end in LF or
// CR LF. The line callback's last result (1: stopped by an "END").
int cine_ReadText(const char* data, size_t size);
// The reader's values back to their state at the program's start (tests
// and tools; the game keeps them across files).
void cine_ResetReader();
// The event's text block (nothing for flights and counters), appended to out.
void cine_WriteText(const CineEvent* e, char* out, size_t cap);
