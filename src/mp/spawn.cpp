#include "mp/spawn.h"

#include <cmath>
#include <cstring>

#include "core/bytes.h"
#include "core/errlog.h"
#include "core/gamestate.h"
#include "core/netgame.h"
#include "core/str.h"
#include "core/svclog.h"
#include "frontend/cfgfile.h"
#include "frontend/profile.h"
#include "mission/mission.h"
#include "mp/clientmsg.h"
#include "mp/deaths.h"
#include "mp/rank.h"
#include "mp/relay.h"
#include "mp/reportcheck.h"
#include "mp/rules.h"
#include "mp/scobject.h"
#include "mp/server.h"
#include "mp/serverjoin.h"
#include "mp/serverlog.h"
#include "render/models/gpmfile.h"
#include "soldiers/charattr.h"
#include "soldiers/orgclass.h"
#include "soldiers/persontick.h"
#include "soldiers/player.h"
#include "terrain/trnquery.h"
#include "weapons/ammodef.h"
#include "weapons/objwords.h"
#include "weapons/weapon.h"
#include "world/coll.h"
#include "world/dcb.h"
#include "world/dev.h"
#include "world/health.h"
#include "world/itemdef.h"
#include "world/move.h"
#include "world/objutil.h"
#include "world/sight.h"

int32_t SpawnRoundRobin;

namespace {

const int32_t kMarkerIds[12] = { 6095, 6002, 6094, 6001, 6096, 6003, 6097, 6004, 6098, 6090, 6099, 6091 };
int32_t s_counts[12];

constexpr uint32_t kReliable = MSGD_RELIABLE | MSGD_RESEND;

int32_t CountIndex(int32_t itemId)
{
    for (int32_t i = 0; i < 12; i++)
        if (kMarkerIds[i] == itemId) return i;
    return -1;
}

bool IsMarkerOf(const Dcb* m, int32_t itemId)
{
    return m->type_index != 0 && m->def && m->def->id == itemId;
}

int32_t Whole(int64_t v)
{
    v >>= 16;
    return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : (int32_t)v;
}

// The 2-D fast distance in whole units.
int32_t FlatDistance(const Dcb* a, const Dcb* b)
{
    int64_t dx = (int64_t)a->place.x - b->place.x, dy = (int64_t)a->place.y - b->place.y;
    dx = dx < 0 ? -dx : dx;
    dy = dy < 0 ? -dy : dy;
    const int32_t x = Whole(dx), y = Whole(dy);
    return math_FastDistance(x, y, 0);
}

void TakePlace(Dcb* body, const Dcb* from)
{
    body->place = from->place;
}

void SendSpawnPerson(Dcb* body, int32_t argument)
{
    SpawnPersonMsg m = {};
    m.person = (uint16_t)dcb_NetIndex(body);
    m.argument = (uint16_t)argument;
    m.x = body->place.x;
    m.y = body->place.y;
    m.z = body->place.z;
    m.yaw = body->place.yaw;
    m.pitch = body->place.pitch;
    m.roll = body->place.roll;
    uint8_t buf[32];
    const int32_t len = scobj_WriteSpawnPerson(&m, buf, sizeof buf);
    if (len > 0)
        server_SendFiltered(SEND_IN_GAME | SEND_NOT_HOST, 0, SC_SPAWN_PERSON, kReliable, -1, buf, len);
}

bool UsesSharedMarkers(int32_t gameType)
{
    return gameType == GT_DM || gameType == GT_KOTH || gameType == GT_FM;
}

// The marker id of the slot's game type and team: first markers while the
// slot's team has had no death, else second markers. n is the ordinal.
int32_t ChooseMarkerType(const PlayerSlot* slot, const Dcb* body, int32_t* n)
{
    const int32_t gt = ServerGameType;
    const ScoreStats* teamStats = rules_TeamStats(slot->team);
    const int32_t team = body->team;
    if (!teamStats || teamStats->deaths == 0) {
        int32_t id = 0;
        if (UsesSharedMarkers(gt))
            id = 6095;
        else if (gt == GT_COOP)
            id = 6094;
        else if (team >= 1 && team <= 4)
            id = 6096 + (team - 1);
        const int32_t count = id ? spawn_MarkerCount(id) : 0;
        if (count > 0) {
            if (gt == GT_COOP) {
                *n = slot->playerNumber % count;
            } else {
                *n = (int32_t)((uint32_t)SpawnRoundRobin % (uint32_t)count);
                SpawnRoundRobin++;
            }
            return id;
        }
    }
    static const int32_t kSecond[4] = { 6003, 6004, 6090, 6091 };
    int32_t id = 0;
    if (UsesSharedMarkers(gt))
        id = 6002;
    else if (gt == GT_COOP)
        id = 6001;
    else if (team >= 1 && team <= 4)
        id = kSecond[team - 1];
    const int32_t count = id ? spawn_MarkerCount(id) : 0;
    if (gt == GT_COOP) {
        *n = count > 0 ? slot->playerNumber % count : 0;
        return id;
    }
    *n = count > 0 ? (int32_t)((uint32_t)SpawnRoundRobin % (uint32_t)count) : 0;
    SpawnRoundRobin++;
    return id;
}

// ---- robots ----
// A robot with an enemy in the game goes for the nearest one: it faces him,
// walks toward him until it is close, and fires its first gun at him through
// the server's round checks whenever it sees him. Nothing here is random:
// the same world gives the same choices.
constexpr int32_t U = 65536;
constexpr double ROBOT_STEP = U / 8.0; // a frame: 7.75 units a second
constexpr double ROBOT_CLOSE = 20.0 * U; // stops closing in
constexpr double ROBOT_RANGE = 90.0 * U; // fires from
constexpr int32_t ROBOT_REFIRE = 24; // frames between shots
int32_t s_robotRefire[PLAYER_SLOTS];

bool Enemies(const PlayerSlot* a, const PlayerSlot* b)
{
    if (a == b) return false;
    return !rules_IsTeamGame(ServerGameType) || a->team != b->team;
}

bool Alive(const Dcb* d)
{
    return d && d->type_index && !(d->flags & DCB_NOT_ALIVE) && d->hit_points > 0;
}

// The nearest living enemy body (ties: the lower slot) and its distance.
Dcb* NearestEnemy(const PlayerSlot* me, double* distance)
{
    const PlayerTable* t = ServerPlayerTable;
    Dcb* best = nullptr;
    double bestD = 0;
    for (int32_t i = 0; t && i < t->count; i++) {
        const PlayerSlot* o = &t->slots[i];
        if (!o->inUse || o->state != SLOT_IN_GAME || !Alive(o->object) || !Enemies(me, o)) continue;
        const double dx = (double)o->object->place.x - me->object->place.x;
        const double dy = (double)o->object->place.y - me->object->place.y;
        const double d = std::sqrt(dx * dx + dy * dy);
        if (!best || d < bestD) {
            best = o->object;
            bestD = d;
        }
    }
    *distance = bestD;
    return best;
}

// A gun: a hand weapon whose rounds hurt by their impact alone (no blast
// that would take the robot's own side with it).
bool IsGun(const WeaponType* w)
{
    if (!w || w->round_type <= 0 || (w->flags & WF_EMPLACED)) return false;
    const AmmoDef* a = ammo_GetDef(w->round_type);
    return a && a->impact_damage > 0 && a->kz_maxradius == 0;
}

// The first gun of the robot's weapon list; when the list names none the
// weapon table knows, the table's first gun.
int32_t RobotGun(const PlayerSlot* s)
{
    for (int32_t i = 0; i < PROFILE_WEAPONS; i++) {
        const WeaponListEntry& e = s->weapons[i];
        if (!e.present || !e.name[0]) continue;
        const int32_t id = wpn_FindIndex(e.name);
        if (id > 0 && IsGun(wpn_GetType(id))) return id;
    }
    for (int32_t id = 1; id < WPN_TABLE_SIZE; id++)
        if (IsGun(wpn_GetType(id))) return id;
    return 0;
}

// Whether a living team mate stands in the line of fire (within a unit of
// it, between the robot and its target).
bool MateInTheWay(const PlayerSlot* me, const Dcb* target)
{
    const Dcb* body = me->object;
    const double lx = (double)target->place.x - body->place.x, ly = (double)target->place.y - body->place.y;
    const double length2 = lx * lx + ly * ly;
    if (length2 <= 0) return false;
    const PlayerTable* t = ServerPlayerTable;
    for (int32_t i = 0; t && i < t->count; i++) {
        const PlayerSlot* o = &t->slots[i];
        if (o == me || !o->inUse || !Alive(o->object) || Enemies(me, o)) continue;
        const double px = (double)o->object->place.x - body->place.x,
                     py = (double)o->object->place.y - body->place.y;
        const double along = (px * lx + py * ly) / length2;
        if (along <= 0 || along >= 1) continue;
        const double cx = px - along * lx, cy = py - along * ly;
        if (cx * cx + cy * cy < (double)U * U) return true;
    }
    return false;
}

int32_t EyeHeight(const Dcb* d)
{
    return d->body_offset.z > 0 ? d->body_offset.z : 3 * U / 2;
}

void RobotFire(PlayerSlot* s, Dcb* body, Dcb* target, double distance)
{
    const int32_t gun = RobotGun(s);
    if (!gun || MateInTheWay(s, target)) return;
    FixedVec from = { body->place.x, body->place.y, body->place.z + EyeHeight(body) };
    FixedVec to = { target->place.x, target->place.y, target->place.z + U };
    if (!coll_LineOfSight(body, target, &from, &to, 0)) return;
    body->weapon_word = (int16_t)gun;
    FiredRound f = {};
    f.slot = s;
    f.shooter = body;
    f.fireFlags = FIRE_WEAPON;
    f.id = gun;
    f.launch[0] = f.muzzle[0] = from.x;
    f.launch[1] = f.muzzle[1] = from.y;
    f.launch[2] = f.muzzle[2] = from.z;
    f.launch[3] = f.muzzle[3] = (int32_t)body->place.yaw;
    f.launch[4] = f.muzzle[4] = (int32_t)dev_Angle((double)to.z - from.z, distance);
    f.weaponState = (uint16_t)gun;
    server_ValidateRound(&f);
}

// false when the robot has nobody to fight (it then walks its circle).
bool RobotFights(PlayerSlot* s, int32_t index)
{
    Dcb* body = s->object;
    double distance = 0;
    Dcb* target = NearestEnemy(s, &distance);
    if (!target) return false;
    const double dx = (double)target->place.x - body->place.x;
    const double dy = (double)target->place.y - body->place.y;
    body->place.yaw = dev_Angle(dy, dx);
    body->prev_place = body->place;
    if (distance > ROBOT_CLOSE) {
        body->place.x += (int32_t)(dx / distance * ROBOT_STEP);
        body->place.y += (int32_t)(dy / distance * ROBOT_STEP);
        body->place.z = polytrn_HeightAtSmooth(body->place.x, body->place.y);
        body->person.current_anim = ORG_ANIM_WALK;
    } else {
        body->person.current_anim = ORG_ANIM_IDLE;
    }
    move_BuildTransform(body);
    int32_t& refire = s_robotRefire[index % PLAYER_SLOTS];
    if (refire > 0) refire--;
    if (refire == 0 && distance <= ROBOT_RANGE) {
        refire = ROBOT_REFIRE;
        RobotFire(s, body, target, distance);
    }
    return true;
}

} // namespace

int32_t ServerRobotsWanted;

int32_t spawn_MarkerId(int32_t index)
{
    return index >= 0 && index < 12 ? kMarkerIds[index] : 0;
}

void server_CountSpawnMarkers()
{
    memset(s_counts, 0, sizeof s_counts);
    SpawnRoundRobin = 0;
    if (!MarkerItems) return;
    for (int32_t i = 0; i < MarkerCount && i < DCB_MARKERS; i++) {
        Dcb* m = &MarkerItems[i];
        if (!m->type_index || !m->def) continue;
        const int32_t k = CountIndex(m->def->id);
        if (k >= 0) s_counts[k]++;
        if (k < 0 && m->def->id != 6088) continue;
        const int64_t above = (int64_t)m->place.z - polytrn_HeightAtSmooth(m->place.x, m->place.y);
        if (above >= 99 * 65536) m->flags2 |= MARKER_HIGH_SPAWN;
    }
}

int32_t spawn_MarkerCount(int32_t itemId)
{
    const int32_t k = CountIndex(itemId);
    return k >= 0 ? s_counts[k] : 0;
}

Dcb* spawn_MarkerAt(int32_t itemId, int32_t n)
{
    if (!MarkerItems || n < 0) return nullptr;
    for (int32_t i = 0; i < MarkerCount && i < DCB_MARKERS; i++) {
        Dcb* m = &MarkerItems[i];
        if (!IsMarkerOf(m, itemId)) continue;
        if (n-- == 0) return m;
    }
    return nullptr;
}

void server_FarthestSpawnMarker(Dcb* body, int32_t itemId)
{
    if (!body || !MarkerItems || spawn_MarkerCount(itemId) <= 0) return;
    if (!ServerRankList || ServerRankList->capacity < DCB_MARKERS) {
        rank_Free(&ServerRankList);
        ServerRankList = rank_New(DCB_MARKERS);
        if (!ServerRankList) return;
    }
    rank_Clear(ServerRankList);
    PlayerTable* t = ServerPlayerTable;
    for (int32_t i = 0; i < MarkerCount && i < DCB_MARKERS; i++) {
        Dcb* m = &MarkerItems[i];
        if (!IsMarkerOf(m, itemId)) continue;
        int32_t nearest = INT32_MAX;
        for (int32_t s = 0; t && s < t->count; s++) {
            const Dcb* other = t->slots[s].inUse ? t->slots[s].object : nullptr;
            if (!other || other == body || !other->type_index) continue;
            const int32_t d = FlatDistance(m, other);
            if (d < nearest) nearest = d;
        }
        rank_Add(ServerRankList, nearest, m, i, 0);
    }
    if (ServerRankList->count == 0) return;
    rank_SortDescending(ServerRankList);
    TakePlace(body, (const Dcb*)ServerRankList->entries[0].value);
}

void server_ChooseSpawnPoint(PlayerSlot* slot, int32_t requested)
{
    Dcb* body = slot ? slot->object : nullptr;
    if (!body) return;
    RulesSlot* rs = rules_Slot(slot);
    Dcb* point = requested > 0 && requested < SPAWN_TARGET_END ? dcb_ByNetIndex(requested) : nullptr;
    if (point && point->type_index && point->def && (point->def->attrib & ITEMA_SPAWN_POINT)
        && point->team == body->team) {
        TakePlace(body, point);
    } else {
        int32_t n = 0;
        const int32_t id = ChooseMarkerType(slot, body, &n);
        if (id && NetGame && ServerGameType != GT_COOP) {
            server_FarthestSpawnMarker(body, id);
            // Markers lie at any height: the body stands on the ground under
            // it, where its player's first report will put it (a body left
            // at the marker's height reads as a jump and is punted).
            org_SettleOnGround(body);
        } else if (id) {
            const Dcb* m = spawn_MarkerAt(id, n);
            if (m) {
                TakePlace(body, m);
                if (m->flags2 & MARKER_HIGH_SPAWN) body->flags2 |= MARKER_HIGH_SPAWN;
                if (m->team == 2) body->flags |= 0x40;
            }
        }
    }
    if (rs && rs->revived && rs->hasDeathPlace) {
        body->place.x = rs->deathPlace.x;
        body->place.y = rs->deathPlace.y;
        body->place.z = rs->deathPlace.z;
        rs->hasDeathPlace = 0;
    }
    body->support = nullptr;
    body->flags &= ~(uint32_t)DCB_STATIC;
    move_BuildTransform(body);
    world_UpdateBuildingCover(body);
    body->velocity = { 0, 0, 0 };
    body->prev_place = body->place;
    // The movement checks start afresh from the spawn point.
    if (ReportSlot* r = server_ReportSlot(slot)) {
        r->airborneFrames = 0;
        r->zTakeOff = r->zNow = body->place.z;
        r->respawn = 1;
        r->valid = 0;
        r->next = 0;
        r->checked = body->place;
        r->checkedFrame = ServerState.frame;
    }
}

void server_RestockSlot(PlayerSlot* slot)
{
    if (!slot) return;
    const RulesSlot* rs = rules_Slot(slot);
    if (rs && rs->revived) return;
    if (ServerReloadWeapons) ServerReloadWeapons(slot);
}

void server_Respawn(PlayerSlot* slot, int32_t requested)
{
    svclog_Add("server_Respawn %d %d", slot ? (int)slot->playerNumber : -1, (int)requested);
    if (!slot || !slot->object) return;
    if (!NetGame) {
        MissionEndCode = 4;
        return;
    }
    if (ServerState.gameOver) return;
    Dcb* body = slot->object;
    RulesSlot* rs = rules_Slot(slot);
    const bool revived = rs && rs->revived;
    slot->entryFlags = ServerState.preGameCountdown ? 3 : 1;
    slot->respawnState |= 2;
    dcb_RaiseHealthToMax(body);
    if (body->hit_points < 1) dcb_ResetHealth(body);
    server_ChooseSpawnPoint(slot, requested);
    // The player's reports rest until his game tells it has the new body
    // (its spawned message): reports still in flight come from where he lay
    // dead and would drag the body back there, or read as a jump and punt him.
    if (ReportSlot* r = server_ReportSlot(slot)) r->respawn = 2;
    if (requested > 0) slot->vehicleRespawnWait = 30;
    body->flags &= ~(uint32_t)(DCB_NOT_ALIVE | DCB_HUSK | DCB_INACTIVE);
    body->last_hit_kind = 0;
    body->damage_source = nullptr;
    if (body->def && body->def->model_normal) body->model = body->def->model_normal;
    // The host playing: his own camera leaves the dead body's circling view
    // for the mode he chose, unzoomed.
    if (ServerHasPlayer && body == LocalPlayer.body) mission_ResetCamera();
    if (!revived) server_RestockSlot(slot);
    body->protection = 0;
    slot->spawnProtect = slot->robot ? 0 : revived ? REVIVE_PROTECT : SPAWN_PROTECT;
    SendSpawnPerson(body, requested);
    server_SendSyncStart(slot, 1);
    dcb_ResetForSpawn(body, 0);
    if (rs) {
        rs->revived = 0;
        rs->deathTold = 0;
        rs->underWater = 0;
        rs->reviver = -1;
    }
    slot->secondsDead = 0;
    slot->reviveWindow = 0;
    slot->medicCall = 0;
}

Dcb* server_SpawnBody(PlayerSlot* slot)
{
    if (!slot) return nullptr;
    // A class without a row (no profile chose one) wears the first class's
    // body rather than none.
    uint32_t camouflage = charattr_GetCamouflage(slot->classId, 10);
    if (!camouflage) camouflage = charattr_GetCamouflage(1, 10);
    const int32_t type = item_IndexById((int32_t)camouflage);
    Dcb* body = dcb_SpawnPerson(type, slot->playerNumber, slot->side, slot->classId);
    if (!body) return nullptr;
    slot->object = body;
    // Rounds and collisions reach a body within its radius: the model's, as
    // the mission loader gives its objects.
    if (body->radius == 0 && body->model) body->radius = body->model->radius;
    objw_Of(body)->ownerId = slot->netPlayerId;
    body->team = slot->team;
    body->owner_slot = (uint8_t)slot->playerNumber;
    str_Copy(body->name, sizeof body->name, slot->name);
    return body;
}

void server_SpawnAllPlayers()
{
    if (!LocalServer) return;
    PlayerTable* t = ServerPlayerTable;
    for (int32_t i = 0; t && i < t->count; i++) {
        PlayerSlot* slot = &t->slots[i];
        // A dedicated host's own slot plays nobody.
        if (!slot->inUse || (slot->hostOwn && !ServerHasPlayer)) continue;
        Dcb* body = server_SpawnBody(slot);
        if (!body) {
            sys_ErrLogF("server_SpawnAllPlayers: no body for player %d", (int)slot->playerNumber);
            continue;
        }
        rules_ResetSlot(slot);
        server_ChooseSpawnPoint(slot, 0);
        // On its spawn point the body takes part in the world.
        body->flags &= ~(uint32_t)DCB_INACTIVE;
        slot->spawnProtect = SPAWN_PROTECT;
        server_RestockSlot(slot);
    }
}

void server_AddRobots()
{
    PlayerTable* t = ServerPlayerTable;
    if (!LocalServer || !NetGame || !t) return;
    int32_t have = 0, free = 0;
    for (int32_t i = 0; i < t->count; i++) {
        if (t->slots[i].inUse && t->slots[i].robot) have++;
        if (!t->slots[i].inUse) free++;
    }
    // Only free slots: a full table would send a robot away for the next.
    for (; have < ServerRobotsWanted && free > 0; have++, free--) {
        JoinRecord r = {};
        r.robot = 1;
        PlayerSlot* s = server_PlayerAdd(&r);
        if (!s) break;
        serverlog_Line("robot %d team %d \"%s\"", (int)s->playerNumber, (int)s->team, s->name);
    }
}

void server_RobotsEnter()
{
    PlayerTable* t = ServerPlayerTable;
    for (int32_t i = 0; t && i < t->count; i++) {
        PlayerSlot* s = &t->slots[i];
        if (!s->inUse || !s->robot) continue;
        // A robot counts as in the game from the moment it was added; at the
        // mission's start it enters it as a joining player does, on its
        // spawn point with its weapons and its sync counter running.
        if (s->state == SLOT_IN_GAME) server_SetSlotState(s, SLOT_WORLD_SENT);
        server_EnterMission(s, "", 0, 0, 0);
        s_robotRefire[i % PLAYER_SLOTS] = ROBOT_REFIRE;
    }
}

void server_DriveRobots()
{
    if (ServerState.preGameCountdown > 0 || ServerState.gameOver) return;
    PlayerTable* t = ServerPlayerTable;
    const int32_t wait = GameSettings.timeout > 15 ? GameSettings.timeout : 15;
    for (int32_t i = 0; t && i < t->count; i++) {
        PlayerSlot* s = &t->slots[i];
        if (!s->inUse || !s->robot || !s->object || s->state != SLOT_IN_GAME) continue;
        Dcb* body = s->object;
        if (!(body->flags & DCB_NOT_ALIVE) && body->hit_points > 0 && RobotFights(s, i)) continue;
        if (!(body->flags & DCB_NOT_ALIVE)) {
            if (s->playerNumber & 1)
                body->place.yaw -= 0x3FFE000u;
            else
                body->place.yaw += 0x3FFE000u;
            body->person.current_anim = 44;
            continue;
        }
        const RulesSlot* rs = rules_Slot(s);
        if ((rs && rs->revived) || s->secondsDead > wait) server_Respawn(s, 0);
    }
}

void server_Revive(Dcb* dead, Dcb* medic)
{
    svclog_Add("server_Revive %d %d", dcb_NetIndex(dead), dcb_NetIndex(medic));
    PlayerSlot* s = server_FindSlotByObject(dead);
    PlayerSlot* m = server_FindSlotByObject(medic);
    if (!s || !m || m->classId != 6 || s->reviveWindow <= 0) return;
    if (s->profileValue != 0 && !s->medicCall) return;
    // A medic never brings back his own victim, nor a suicide.
    if (dead->damage_source == medic || dead->damage_source == dead) return;
    RulesSlot* rs = rules_Slot(s);
    if (!rs) return;
    rs->revived = 1;
    s->reviveWindow = 0;
    s->respawnWait = 0;
    const uint16_t index = (uint16_t)dcb_NetIndex(dead);
    uint8_t mark[3];
    le_PutU16(mark, index);
    mark[2] = 0;
    ServerSendFilter.team = dead->team;
    server_SendFiltered(SEND_IN_GAME | SEND_TEAM | SEND_HEALERS, 0, SC_PLAYER_MARK, kReliable, -1, mark, 3);
    rules_ScoreEvent(medic, 5, dead);
    rules_ScoreEvent(dead, 6, medic);
    rs->deathPlace = { dead->place.x, dead->place.y, dead->place.z + 0x4000 };
    rs->hasDeathPlace = 1;
    rs->reviver = dcb_NetIndex(medic);
    s->medicCall = 0;
    server_RelayPlayers(s);
    server_SendFiltered(SEND_TARGET, s->playerNumber, SC_ALERT, kReliable, -1, nullptr, 0);
    server_SendSyncStart(s, 1);
    server_SendEventAt(38, dead, medic, dead->place.x, dead->place.y, SEND_IN_GAME);
}

void server_Heal(Dcb* patient, Dcb* healer)
{
    svclog_Add("server_Heal %d %d", dcb_NetIndex(patient), dcb_NetIndex(healer));
    PlayerSlot* h = server_FindSlotByObject(healer);
    PlayerSlot* p = server_FindSlotByObject(patient);
    if (!h || !p || h->classId != 6) return;
    dcb_ResetHealth(patient);
    server_RelayPlayers(p);
    server_SendEventAt(45, patient, healer, patient->place.x, patient->place.y, SEND_IN_GAME);
}
