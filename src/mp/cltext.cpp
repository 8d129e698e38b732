// The client's texts from the server: see cltext.h.
#include "mp/cltext.h"

#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "audio/sound.h"
#include "core/bytes.h"
#include "core/gamestate.h"
#include "core/netgame.h"
#include "core/str.h"
#include "core/textlookup.h"
#include "frontend/profile.h"
#include "hud/hud.h"
#include "hud/hudtext.h"
#include "hud/overlay.h"
#include "mission/dlg.h"
#include "mp/actionwire.h"
#include "mp/clientmsg.h"
#include "mp/clientsession.h"
#include "mp/clstatus.h"
#include "mp/joinwire.h"
#include "mp/msgpack.h"
#include "soldiers/msglog.h"
#include "soldiers/player.h"
#include "soldiers/waypoint.h"
#include "platform/win32/win32.h"
#include "world/dcb.h"

// Turns server payloads into console lines, sounds, on-screen notes, waypoints and changes to the
// local player's body. A canned event passes through three steps: cltext_ReadEventMessage decodes
// it, cltext_Canned picks wording, colour and sound requests without printing or playing anything,
// and client_OnEventMessage acts on the result. Text kind 9 goes to the notes array instead of the
// console; client_OnText fills that array and cltext_DrawServerNotes ages and draws it. The name
// helpers return pointers to reused static buffers, so a result must be copied before the next
// call. cltext_Reset puts the notes and the alert back to their starting values.
int32_t ClientShowOthers = 1;
ServerNote ClientServerNotes[SERVER_NOTES];
int32_t ClientServerNoteCount;
uint32_t ClientServerNoteSerial;
int32_t ClientServerNotesShown = 1;
int32_t ClientAlertValue;
int32_t ClientAlertFlag;

namespace {

// Holds the last result of client_FormatNames; each call overwrites it.
char s_names[CLTEXT_BUFFER];

// Needs at least one note, since the count is lowered without a check; both callers make sure of
// that. Entries stay packed from index 0, oldest first.
void DropOldestNote()
{
    // The ranges overlap, so this has to be memmove. The last slot keeps its old bytes, which the
    // lowered count puts out of use.
    memmove(&ClientServerNotes[0], &ClientServerNotes[1], sizeof ClientServerNotes[0] * (SERVER_NOTES - 1));
    ClientServerNoteCount--;
}

const char kCanned[] = "Canned Msg";
const char kClient[] = "Client";

// The console's colours: the first and second message colours and the chat
// colours (first, team, third).
uint32_t MessageColour(int which)
{
    return OverlayState.hudColours[which == 0 ? 0 : 1];
}

// The slots are not in argument order: 0 reads slot 3, 1 reads slot 2 and anything else reads slot
// 4.
uint32_t ChatColour(int which)
{
    return OverlayState.hudColours[which == 0 ? 3 : which == 1 ? 2 : 4];
}

// Gives -1 for a character that is not a hexadecimal digit, so callers can tell a bad digit from
// the value 0.
int32_t Hex(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

void PlayNamed(const char* name)
{
    snd_Play2D(snd_NamedSound(name));
}

// Falls back to the world origin when there is no local body, so sound calls still get a position.
FixedVec LocalPosition()
{
    const Dcb* body = LocalPlayer.body;
    return body ? FixedVec { body->place.x, body->place.y, body->place.z } : FixedVec { 0, 0, 0 };
}

// The -1 for nobody matches none of the teams 1 to 4, so the team choices in cltext_Canned fall
// through to their last branch.
int32_t TeamOf(const Dcb* person)
{
    return person ? person->team : -1;
}

} // namespace

// ---- wire ----

int32_t cltext_WriteEventMessage(const EventMessage* m, uint8_t* out, int32_t cap)
{
    MsgBuild b = mb_Make(out, cap);
    mb_U8(&b, m->kind);
    mb_U8(&b, m->sender);
    mb_U8(&b, m->target);
    // The cast keeps the bit pattern, so -1 travels as 65535 and the signed read at the other end
    // gives -1 again.
    mb_U16(&b, (uint16_t)m->valueA);
    mb_U16(&b, (uint16_t)m->valueB);
    return b.len;
}

int32_t cltext_ReadEventMessage(const uint8_t* p, int32_t n, EventMessage* m)
{
    *m = EventMessage {};
    // The message was cleared just before, so a null or short payload leaves it all zero. Bytes
    // after the seventh are ignored.
    if (!p || n < EVENT_MESSAGE_BYTES) return -1;
    ByteReader r = br_Make(p, (size_t)n);
    m->kind = br_U8(&r);
    m->sender = br_U8(&r);
    m->target = br_U8(&r);
    m->valueA = br_I16(&r);
    m->valueB = br_I16(&r);
    return r.bad ? -1 : 0;
}

int32_t cltext_WritePlayerNotice(const PlayerNoticeMsg* m, uint8_t* out, int32_t cap)
{
    MsgBuild b = mb_Make(out, cap);
    mb_U8(&b, m->event);
    mb_Text(&b, m->name, NOTICE_NAME);
    mb_U8(&b, m->team);
    return b.len;
}

// Reads the fields in the order cltext_WritePlayerNotice writes them. The team comes after a text
// of varying length, so it can only be found by reading the name first.
int32_t cltext_ReadPlayerNotice(const uint8_t* p, int32_t n, PlayerNoticeMsg* m)
{
    *m = PlayerNoticeMsg {};
    if (!p || n < 3) return -1;
    ByteReader r = br_Make(p, (size_t)n);
    m->event = br_U8(&r);
    msg_ReadText(&r, m->name, sizeof m->name);
    m->team = br_U8(&r);
    return r.bad ? -1 : 0;
}

int32_t cltext_WriteDialog(const DialogMsg* m, uint8_t* out, int32_t cap)
{
    MsgBuild b = mb_Make(out, cap);
    mb_Text(&b, m->name, DIALOG_NAME);
    mb_U16(&b, (uint16_t)m->value);
    return b.len;
}

int32_t cltext_ReadDialog(const uint8_t* p, int32_t n, DialogMsg* m)
{
    *m = DialogMsg {};
    if (!p || n < 3) return -1;
    ByteReader r = br_Make(p, (size_t)n);
    msg_ReadText(&r, m->name, sizeof m->name);
    m->value = br_I16(&r);
    return r.bad ? -1 : 0;
}

// ---- templates ----

int32_t client_ExpandTemplate(char* text, size_t cap, const char* key, const char* value)
{
    if (!text || cap == 0 || !key || !key[0]) return 0;
    if (!value) value = "";
    const size_t klen = strlen(key), vlen = strlen(value);
    int32_t count = 0;
    size_t pos = 0;
    while (true) {
        // The length is measured again on each pass because the last replacement changed it.
        // Writing the NUL also bounds a text that fills its buffer without one.
        const size_t len = strnlen(text, cap - 1);
        text[len] = 0;
        size_t at = pos;
        while (at + klen <= len && str_NICmp(text + at, key, klen) != 0)
            at++;
        if (at + klen > len) break;
        // The rest moves to fit the value; what would pass the end is cut.
        const size_t tail = len - at - klen;
        // One byte is held back for the NUL, and the value takes space before the tail does. With
        // cap 8, "$A hit" and "Robert", room is 7, the value uses 6, and one character of the tail
        // survives.
        size_t room = cap - 1 - at;
        const size_t put = vlen < room ? vlen : room;
        room -= put;
        const size_t keep = tail < room ? tail : room;
        // The tail must move before the value is written, or a value longer than the key would
        // overwrite it.
        memmove(text + at + put, text + at + klen, keep);
        memcpy(text + at, value, put);
        text[at + put + keep] = 0;
        count++;
        // The search goes on behind the inserted value. A value that contains the key is therefore
        // not expanded again, which would otherwise never end.
        pos = at + put;
    }
    return count;
}

const char* client_FormatNames(const char* tmpl, const char* a, const char* b)
{
    str_Copy(s_names, sizeof s_names, tmpl ? tmpl : "");
    client_ExpandTemplate(s_names, sizeof s_names, "$A", a);
    client_ExpandTemplate(s_names, sizeof s_names, "$B", b);
    return s_names;
}

const char* client_PersonName(const Dcb* person)
{
    if (person && person->name[0]) {
        // Static because the pointer outlives the call. A second call overwrites the first name,
        // so a caller that needs two people has to copy each one.
        static char name[sizeof person->name + 1];
        str_Copy(name, sizeof name, person->name);
        return name;
    }
    return text_GameStringDef(kClient, "STRCLI01", "");
}

// Compacts the text in place: the write pointer never gets ahead of the read pointer, so no second
// buffer is needed. Byte 7 followed by "01" disappears and plays NEW_GOAL.
int32_t client_ApplyTextCodes(char* text)
{
    if (!text) return 0;
    int32_t found = 0;
    char* out = text;
    for (char* p = text; *p;) {
        if (*p != 7) {
            *out++ = *p++;
            continue;
        }
        // Each digit is looked at only when the one before it is present, so the read does not run
        // past the NUL.
        const int32_t hi = p[1] ? Hex(p[1]) : -1;
        const int32_t lo = hi >= 0 && p[2] ? Hex(p[2]) : -1;
        if (!p[1] || !p[2]) {
            // Cut short by the end: the code goes with what follows it.
            break;
        }
        found = 1;
        p += 3;
        // Bad digits still cost the code all three characters; it just plays nothing. Codes above
        // 2 are likewise removed in silence.
        if (hi < 0 || lo < 0) continue;
        const int32_t code = hi * 16 + lo;
        if (code == 0)
            PlayNamed("PU_STATMESSAGE");
        else if (code == 1 || code == 2)
            PlayNamed("NEW_GOAL");
    }
    *out = 0;
    return found;
}

// ---- canned event messages ----

void cltext_Canned(const EventMessage* m, CannedLine* out)
{
    *out = CannedLine {};
    const Dcb* own = LocalPlayer.body;
    const Dcb* sender = m->sender != EVENT_PERSON_NONE ? clstatus_Person(m->sender) : nullptr;
    const Dcb* target = m->target != EVENT_PERSON_NONE ? clstatus_Person(m->target) : nullptr;
    // The test on own matters: without it, a missing sender and a missing local body would compare
    // equal as null pointers.
    const bool ownSender = own && sender == own, ownTarget = own && target == own;
    char senderName[32], targetName[32];
    // Both names come from the same static buffer in client_PersonName, so each is copied out
    // before the next lookup.
    str_Copy(senderName, sizeof senderName, client_PersonName(sender));
    str_Copy(targetName, sizeof targetName, client_PersonName(target));
    const char* none = text_GameStringDef(kClient, "STRCLI01", "");
    const char* key = nullptr;
    const char* a = senderName;
    const char* b = none;
    bool stored = false; // shown as stored, without names
    uint32_t colour = CLTEXT_WHITE;
    // The three drop rules of the table.
    enum
    {
        // ALWAYS keeps the line. BY_SENDER and BY_EITHER drop it when ClientShowOthers is 0 and
        // the local player is not the sender, or is neither sender nor target.
        ALWAYS,
        BY_SENDER,
        BY_EITHER
    } drop
        = ALWAYS;
    const int32_t k = m->kind;
    const int32_t senderTeam = TeamOf(sender);
    char number[16];
    switch (k) {
    case 1:
    case 2:
    case 3: {
        static const char* keys[] = { "STRCND01", "STRCND02", "STRCND03" };
        key = keys[k - 1];
        drop = BY_SENDER;
        break;
    }
    case 4:
    case 5:
    case 6: {
        static const char* keys[] = { "STRCND04", "STRCND05", "STRCND06" };
        key = keys[k - 4];
        b = targetName;
        drop = BY_EITHER;
        break;
    }
    case 7:
    case 8:
    case 9:
        key = "STRCND07";
        b = targetName;
        break;
    case 10:
    case 11:
    case 12:
    case 13:
    case 14:
    case 15: {
        static const char* keys[]
            = { "STRCND08", "STRCND08", "STRCND08", "STRCND09", "STRCND10", "STRCND11" };
        // The table starts at kind 10, so kind 13 takes index 3, "STRCND09". Kinds 10 to 12 share
        // one text.
        key = keys[k - 10];
        b = targetName;
        drop = BY_EITHER;
        break;
    }
    case 16:
    case 17:
    case 18:
        key = "STRCND12";
        colour = MessageColour(0);
        break;
    case 19:
        // With no sender, or a team outside 1 to 4, the key stays null. The line then comes out
        // empty and is not shown, but the flag sounds are still requested.
        key = senderTeam == 2 ? "STRCND13"
            : senderTeam == 1 ? "STRCND14"
            : senderTeam == 3 ? "STRCND25"
            : senderTeam == 4 ? "STRCND26"
                              : nullptr;
        colour = MessageColour(0);
        out->flagSounds = 1;
        break;
    case 20:
        // In game type 8 a single text serves every team and the colour tells them apart.
        // Otherwise teams 1 and 2 have their own texts and share a colour.
        if (ServerGameType == 8) {
            key = "STRCND27";
            colour = senderTeam == 2 ? CLTEXT_RED
                : senderTeam == 1    ? CLTEXT_BLUE
                : senderTeam == 3    ? CLTEXT_YELLOW
                : senderTeam == 4    ? CLTEXT_PINK
                                     : MessageColour(0);
        } else {
            key = senderTeam == 2 ? "STRCND15" : senderTeam == 1 ? "STRCND16" : nullptr;
            colour = MessageColour(0);
        }
        out->flagSounds = 1;
        break;
    case 21:
        key = senderTeam == 2 ? "STRCND17" : senderTeam == 1 ? "STRCND18" : nullptr;
        colour = MessageColour(0);
        out->flagSounds = 1;
        break;
    case 22:
    case 23:
    case 25:
    case 26:
        key = k == 22 ? "STRCND19" : k == 23 ? "STRCND21" : k == 25 ? "STRCND28" : "STRCND29";
        colour = ownSender ? CLTEXT_WHITE : CLTEXT_GREY;
        break;
    case 24:
        key = "STRCND22";
        b = targetName;
        colour = ownSender || ownTarget ? CLTEXT_WHITE : CLTEXT_GREY;
        break;
    case 27:
    case 28:
    case 29:
    case 30: {
        static const char* keys[] = { "STRCND33", "STRCND34", "STRCND31", "STRCND32" };
        key = keys[k - 27];
        break;
    }
    case 31:
    case 35:
    case 36:
    case 37:
    case 40:
        key = k == 31 ? "STRCND35"
            : k == 35 ? "STRCND39"
            : k == 36 ? "STRCND40"
            : k == 37 ? "STRCND41"
                      : "STRCND44";
        // These texts are copied as they are, so a "$A" or "$B" in them would stay in the line.
        stored = true;
        colour = k == 40 ? CLTEXT_RED : CLTEXT_WHITE;
        break;
    case 32:
    case 33:
    case 34:
        key = k == 32 ? "STRCND36" : k == 33 ? "STRCND37" : "STRCND38";
        b = targetName;
        colour = CLTEXT_YELLOW;
        drop = BY_EITHER;
        break;
    case 38:
    case 39:
    case 45:
        key = k == 38 ? "STRCND42" : k == 39 ? "STRCND43" : "STRCND45";
        b = targetName;
        colour = CLTEXT_CYAN;
        break;
    case 41:
    case 42:
    case 43:
    case 44: {
        static const char* keys[] = { "STRCND_PSP_BLUEWARNING", "STRCND_PSP_REDWARNING",
            "STRCND_PSP_BLUETAKEN", "STRCND_PSP_REDTAKEN" };
        key = keys[k - 41];
        colour = (k == 41 || k == 43) ? CLTEXT_BLUE : CLTEXT_RED;
        // Odd kinds are for team 1 and even ones for team 2. client_OnEventMessage takes 43 and 44
        // as taken and 41 and 42 as warnings.
        out->zoneTeam = (k == 41 || k == 43) ? 1 : 2;
        break;
    }
    case 46:
        // The value picks between two texts: below 2 the first, from 2 up the second. The number
        // goes in for "$B" and the sender's name for "$A".
        key = m->valueA < 2 ? "STRCND_SSKB1" : "STRCND_SSKBX";
        str_Format(number, sizeof number, "%ld", (long)m->valueA);
        b = number;
        colour = CLTEXT_CYAN;
        break;
    case 47:
        str_Format(number, sizeof number, "%ld", (long)m->valueA);
        key = m->valueA < 2 ? "STRCND_YRSSKB1" : "STRCND_YRSSKBX";
        // The number takes the place of the sender's name here, and "$B" becomes empty.
        a = number;
        b = "";
        colour = CLTEXT_CYAN;
        break;
    default:
        return;
    }
    if (drop == BY_SENDER) {
        colour = ownSender ? CLTEXT_WHITE : CLTEXT_GREY;
        if (!ownSender && !ClientShowOthers) return;
    } else if (drop == BY_EITHER) {
        // Kinds 32 to 34 also use this rule but keep the yellow set above. Lower kinds are white
        // when the local player is involved and grey when not.
        if (k < 32) colour = ownSender || ownTarget ? CLTEXT_WHITE : CLTEXT_GREY;
        if (!ownSender && !ownTarget && !ClientShowOthers) return;
    }
    out->colour = colour;
    out->key = key;
    const char* tmpl = key ? text_GameStringDef(kCanned, key, "") : "";
    if (stored) {
        str_Copy(out->text, sizeof out->text, tmpl);
    } else {
        str_Copy(out->text, sizeof out->text, client_FormatNames(tmpl, a, b));
    }
    // Flag events with nothing to say are not shown.
    out->show = (k >= 19 && k <= 21) ? out->text[0] != 0 : 1;
}

namespace {

// The flag event sounds: the sender's own set, his team's, or the other
// team's; the first sound now, the voice after a second when its cooldown
// allows it.
void FlagSounds(const EventMessage* m, const Dcb* sender)
{
    if (ServerGameType != 7 && ServerGameType != 8) return;
    const Dcb* own = LocalPlayer.body;
    // The order of the tests counts, because the sender is also on his own team. With no local
    // body or no sender the result is "OT".
    const char* who = own && sender == own ? "P" : own && sender && sender->team == own->team ? "T" : "OT";
    const char* what = m->kind == 19 ? "WIN" : m->kind == 20 ? "PU" : "SV";
    char first[32], second[32];
    str_Format(first, sizeof first, "FLAG_%s_%s", what, who);
    str_Format(second, sizeof second, m->kind == 19 ? "FLAG_V%s_%s" : "FLAG_VX%s_%s", what, who);
    SoundTrigger* t = snd_NamedSound(first);
    // The player's own event, or one without a known sender, has no separate place to sound from
    // and plays flat. Others play at the sender's body.
    if (who[0] == 'P' || !sender) {
        snd_Play2D(t);
    } else {
        const FixedVec at = { sender->place.x, sender->place.y, sender->place.z };
        snd_PlayAtPos(t, &at);
    }
    SoundTrigger* voice = snd_NamedSound(second);
    // The null test comes first, so no cooldown is claimed for a sound that was not found.
    if (voice && snd_ClaimCooldown(voice, 3720)) {
        const FixedVec here = LocalPosition();
        snd_AddDelayed(voice, &here, 62, 0);
    }
}

// Members of the named team hear one sound. Everyone else hears the opposing sound plus an alarm,
// which the cooldown keeps from repeating too often. Without a local body there is no side to
// choose and nothing plays.
void ZoneSounds(int32_t team, bool taken)
{
    const Dcb* own = LocalPlayer.body;
    if (!own) return;
    if (own->team == team) {
        PlayNamed(taken ? "PSP_WIN" : "PSP_THREAT_T");
        return;
    }
    PlayNamed(taken ? "PSP_LOST" : "PSP_THREAT_OT");
    SoundTrigger* alarm = snd_NamedSound(taken ? "PSP_LOSTVX" : "PSP_THREATVX_OT");
    if (alarm && snd_ClaimCooldown(alarm, 3720)) {
        const FixedVec here = LocalPosition();
        snd_PlayAtPos(alarm, &here);
    }
}

} // namespace

// ---- handlers ----

void client_OnText(void*, const uint8_t* p, int32_t n)
{
    ChatMsg m;
    if (wire_ReadChat(p, n, &m) != 0) return;
    // Runs before the kind is looked at, so codes are gone from the text, and their sounds played,
    // for notes as well as for console lines.
    client_ApplyTextCodes(m.text);
    switch (m.kind) {
    case 0:
    case 7:
        console_AddMessage(m.text, (int32_t)MessageColour(0), CLTEXT_LINE_TIME);
        break;
    case 1:
    case 4:
    case 5:
        console_AddChatLine(m.text, (int32_t)ChatColour(0), CLTEXT_LINE_TIME);
        break;
    case 2:
        console_AddChatLine(m.text, (int32_t)ChatColour(1), CLTEXT_LINE_TIME);
        break;
    case 3:
        console_AddChatLine(m.text, (int32_t)ChatColour(2), CLTEXT_LINE_TIME);
        break;
    case 8:
        console_AddMessage(m.text, (int32_t)MessageColour(1), CLTEXT_LINE_TIME);
        break;
    case 9:
        // Making room first keeps the index below SERVER_NOTES when the new note is appended.
        if (ClientServerNoteCount == SERVER_NOTES) DropOldestNote();
        {
            ServerNote& note = ClientServerNotes[ClientServerNoteCount++];
            note.tick = GetTickCount();
            note.serial = ++ClientServerNoteSerial;
            str_Copy(note.text, sizeof note.text, m.text);
        }
        break;
    default:
        console_AddMessage(m.text, 255, CLTEXT_LINE_TIME);
        break;
    }
}

void client_OnEventMessage(void*, const uint8_t* p, int32_t n)
{
    EventMessage m;
    if (!NetGame || cltext_ReadEventMessage(p, n, &m) != 0) return;
    CannedLine line;
    cltext_Canned(&m, &line);
    if (line.show) console_AddMessage(line.text, (int32_t)line.colour, CLTEXT_LINE_TIME);
    const Dcb* sender = m.sender != EVENT_PERSON_NONE ? clstatus_Person(m.sender) : nullptr;
    // Tested apart from show, so a flag event whose line came out empty can still be heard.
    if (line.flagSounds) FlagSounds(&m, sender);
    if (line.zoneTeam) ZoneSounds(line.zoneTeam, m.kind >= 43);
}

void client_OnPlayerNotice(void*, const uint8_t* p, int32_t n)
{
    PlayerNoticeMsg m;
    if (cltext_ReadPlayerNotice(p, n, &m) != 0) return;
    const char* key = nullptr;
    if (m.event == 1) {
        const int32_t type = ServerGameType;
        // These game types use one join text whatever the team. In the others the team picks it,
        // so team 3 takes index 2, "STRCLI14", and a team outside 1 to 4 prints nothing.
        if (type == 0 || type == 4 || type == 9)
            key = "STRCLI11";
        else if (m.team >= 1 && m.team <= 4) {
            static const char* keys[] = { "STRCLI12", "STRCLI13", "STRCLI14", "STRCLI15" };
            key = keys[m.team - 1];
        }
    } else if (m.event == 2) {
        key = "STRCLI16";
    }
    if (!key) return;
    char line[CLTEXT_BUFFER];
    str_Copy(line, sizeof line, text_GameStringDef(kClient, key, ""));
    client_ExpandTemplate(line, sizeof line, "$A", m.name);
    if (line[0]) console_AddMessage(line, (int32_t)CLTEXT_GREY, CLTEXT_LINE_TIME);
}

void client_OnPersonName(void*, const uint8_t* p, int32_t n)
{
    if (!p || n < 3) return;
    ByteReader r = br_Make(p, (size_t)n);
    const uint16_t index = br_U16(&r);
    char name[32];
    if (msg_ReadText(&r, name, sizeof name) != 0) return;
    Dcb* person = clstatus_Person(index);
    if (!person || !person->ai_data) return;
    str_Copy(person->ai_data->ai_name, sizeof person->ai_data->ai_name, name);
}

void client_OnWaypoint(void*, const uint8_t* p, int32_t n)
{
    WaypointMsg m;
    if (wire_ReadWaypoint(p, n, &m) != 0) return;
    // The player number indexes OItems directly, so its range and the pool pointer are both
    // checked before use.
    if (m.player < 0 || m.player >= CLIENT_PLAYERS || !OItems) return;
    // The sender's body is the people-pool record at his number.
    player_AddWaypoint(m.x, m.y, m.name, &OItems[m.player]);
}

void client_OnDialog(void*, const uint8_t* p, int32_t n)
{
    DialogMsg m;
    // With LocalServer set the message is ignored, as it is when the dialog name is empty.
    if (LocalServer || cltext_ReadDialog(p, n, &m) != 0 || !m.name[0]) return;
    // The host sends each line as it starts it: the value is the line, spoken
    // in the voice of our character when it has its own clip.
    dlg_PlayLineByName(ProfileSettings.faceNumber & 0x7F, m.name, m.value);
}

// The payload is not read; the arrival of the message is the whole signal.
void client_OnAlert(void*, const uint8_t*, int32_t)
{
    ClientAlertValue = 255;
    ClientAlertFlag = 1;
    const FixedVec here = LocalPosition();
    snd_PlayAtPos(snd_NamedSound("VX_WARN_TEAM"), &here);
}

uint32_t ClientHideFlag;

namespace {

// ClientLocalObject comes before LocalPlayer.body. The result can still be null, so callers check
// it.
Dcb* DebugBody()
{
    return ClientLocalObject ? ClientLocalObject : LocalPlayer.body;
}

// A raw 16.16 value as the run-time's decimal conversion reads it, bounded.
int32_t RawValue(const char* text)
{
    // Parsing in 64 bits lets an oversized number be clamped: "3000000000" becomes 2147483647.
    // "65536" is 1.0 in 16.16, and a word without a number gives 0.
    const long long v = strtoll(text, nullptr, 10);
    return v < INT32_MIN ? INT32_MIN : v > INT32_MAX ? INT32_MAX : (int32_t)v;
}

} // namespace

void client_OnDebugCommand(void*, const uint8_t* p, int32_t n)
{
    char text[DEBUG_COMMAND_TEXT];
    if (!p || n <= 0) return;
    // The payload may arrive without a NUL, so the length is bounded by n. A text of 128
    // characters or more is refused whole, which leaves room for the terminator.
    const int32_t len = (int32_t)strnlen((const char*)p, (size_t)n);
    if (len >= (int32_t)sizeof text) return;
    memcpy(text, p, (size_t)len);
    text[len] = 0;
    char buffer[DEBUG_COMMAND_TEXT];
    // One slot more than the command uses, so that a fifth word can show up in the count and the
    // command be refused.
    char* w[5] = {};
    Dcb* body = DebugBody();
    if (msg_Tokenize(text, buffer, sizeof buffer, w, 5) != 4 || str_ICmp(w[0], "GOTO") != 0 || !body) return;
    body->place.x = RawValue(w[1]);
    body->place.y = RawValue(w[2]);
    body->place.z = RawValue(w[3]);
}

void client_OnPoof(void*, const uint8_t* p, int32_t n)
{
    if (!p || n < 4) return;
    // Any non-zero value counts as on. That branch only raises the flag and leaves the body alone;
    // the off branch clears both the flag and DCB_INACTIVE.
    if (le_U32(p)) {
        ClientHideFlag = 1;
        console_AddMessage("!Poof!", MessageColour(0), 0);
        return;
    }
    ClientHideFlag = 0;
    if (Dcb* body = DebugBody()) body->flags &= ~(uint32_t)DCB_INACTIVE;
    console_AddMessage("!Unpoof!", MessageColour(0), 0);
}

void client_OnTeleport(void*, const uint8_t* p, int32_t n)
{
    // Seven 32-bit fields make 28 bytes: the ok value, three coordinates and three angles.
    if (!p || n < 28) return;
    Dcb* body = DebugBody();
    if (!le_U32(p) || !body) {
        console_AddMessage("!Fizzle!", MessageColour(0), 0);
        return;
    }
    // The cast brings back the sign, so 0xFFFF0000 becomes -65536, which is -1.0 in 16.16.
    body->place.x = (int32_t)le_U32(p + 4);
    body->place.y = (int32_t)le_U32(p + 8);
    body->place.z = (int32_t)le_U32(p + 12);
    body->place.yaw = (BinAngle)le_U32(p + 16);
    body->place.pitch = (BinAngle)le_U32(p + 20);
    body->place.roll = (BinAngle)le_U32(p + 24);
    console_AddMessage("!Presto!", MessageColour(0), 0);
}

void cltext_DrawServerNotes()
{
    if (!ClientServerNotesShown || ClientServerNoteCount == 0) return;
    // Unsigned subtraction stays right when the tick counter wraps: a note from 0xFFFFFF00 seen at
    // 0x00000100 is 512 ms old. At most one note expires per call, and none while the display is
    // off.
    if (GetTickCount() - ClientServerNotes[0].tick > SERVER_NOTE_LIFE_MS) DropOldestNote();
    for (int32_t i = 0; i < ClientServerNoteCount; i++) {
        char line[SERVER_NOTE_TEXT + 16];
        // The serial is padded to five digits, so note 7 starts with "00007 : ".
        str_Format(line, sizeof line, "%5.5ld : %s", (long)ClientServerNotes[i].serial, ClientServerNotes[i].text);
        // The row comes from the array index, so the remaining notes move up 16 units when the
        // oldest goes.
        hud_DrawTextVirtual(&HudFonts[0], 32, 100 + 16 * i, line, 0xFFFFFFFFu, 0x100);
    }
}

void cltext_Reset()
{
    memset(ClientServerNotes, 0, sizeof ClientServerNotes);
    ClientServerNoteCount = 0;
    // The next note adds one before storing, so numbering starts again at 1.
    ClientServerNoteSerial = 0;
    ClientServerNotesShown = 1;
    ClientAlertValue = 0;
    ClientAlertFlag = 0;
}
