// Seeds of the action-message fuzz targets: the players' action messages a
// running game sends, the server's answers, one fired-round report and one
// reload notice, written by the game's own writers. The layouts are those of
// fuzz/catalogue_fuzz.h (records after a control byte) and of
// fuzz/roundreport_fuzz.cpp and fuzz/reload_fuzz.cpp (one payload after it).
#pragma once
#include <filesystem>
#include <string>

#include "mp/actionwire.h"
#include "mp/msgids.h"
#include "mpseeds.h"
#include "toolsupport.h"

namespace actionseeds {

inline std::string Report(uint32_t counter)
{
    RoundReportMsg m = {};
    m.syncCounter = counter;
    m.shooter = 3;
    m.fireFlags = 1;
    m.id = 1;
    m.roundId = 5;
    m.z = 1 << 16;
    m.target = -1;
    m.aimByte = 12;
    uint8_t b[ROUND_REPORT_BYTES];
    int32_t n = wire_WriteRoundReport(&m, b, sizeof b);
    return std::string((const char*)b, n > 0 ? (size_t)n : 0);
}

inline bool WriteSeeds(const std::string& root)
{
    using mpseeds::Message;
    std::error_code ec;
    for (const char* name : { "actionmsg_fuzz", "roundmsg_fuzz", "roundreport_fuzz", "reload_fuzz" })
        std::filesystem::create_directories(root + "/" + name, ec);
    bool ok = true;
    uint8_t b[128];
    // A dedicated server at frame 1,000 (control 0x29) hears one of everything.
    std::string actions(1, (char)0x29);
    std::string report = Report(65536 + 900);
    actions += Message(CS_ROUND_FIRED, (const uint8_t*)report.data(), (int32_t)report.size());
    ChatMsg chat = { 2, "cover me" };
    actions += Message(CS_CHAT, b, wire_WriteChat(&chat, b, sizeof b));
    const uint8_t reload[3] = { 3, 0, 5 };
    actions += Message(CS_RELOAD, reload, 3);
    const uint8_t emote[2] = { 3, 0 };
    actions += Message(CS_EMOTE, emote, 2);
    const uint8_t block[2] = { 2, 1 };
    actions += Message(CS_PLAYER_BLOCK, block, 2);
    LoadoutMsg l = { 6, { 0, 0, 0 }, { 0, 0, 0 }, { 5, 5, 5 } };
    actions += Message(CS_LOADOUT, b, wire_WriteLoadout(&l, b, sizeof b));
    DropWeaponMsg d = {};
    d.body = 3;
    d.selection = 2;
    d.token = 9;
    d.lifetime = 11160;
    actions += Message(CS_DROP_WEAPON, b, wire_WriteDropWeapon(&d, b, sizeof b));
    const uint8_t pick[4] = { 4, 0, 0, 0 };
    actions += Message(CS_PICK_UP, pick, 4);
    PartStateMsg part = { 3, 1, 1 };
    actions += Message(CS_PART_STATE_REQUEST, b, wire_WritePartState(&part, b, sizeof b));
    const uint8_t mark[2] = { 7, 0 };
    actions += Message(CS_PERSON_MARK, mark, 2);
    actions += Message(CS_MEDIC_REQUEST, b, 0);
    const uint8_t choice[4] = {};
    actions += Message(CS_WEAPON_CHOICE, choice, 4);
    actions += Message(CS_FIRE_MISSION_REQUEST, b, 0);
    ok &= tool_WriteFile(root + "/actionmsg_fuzz/one-of-each", actions.data(), actions.size());

    // A remote client (control 2: its body is person 3) hears the server.
    std::string answers(1, (char)2);
    RoundFiredMsg fired = { 1, 1, 0x1234, 0, 0, 1 << 16, 0, 0, 5, 0, 12, 0 };
    answers += Message(SC_ROUND_FIRED, b, wire_WriteRoundFired(&fired, b, sizeof b));
    answers += Message(SC_RELOAD, reload, 3);
    LoadoutMsg lo = { 6, { 0, 0, 0 }, { 0, 0, 0 }, { 5, 0, 0 } };
    answers += Message(SC_LOADOUT, b, wire_WriteLoadout(&lo, b, sizeof b));
    SoundMsg snd = { 1, "EMO1", 1, 2, 3 };
    answers += Message(SC_SOUND, b, wire_WriteSound(&snd, b, sizeof b));
    EffectMsg fx = { 0, 0, 0, 2, "boom" };
    answers += Message(SC_EFFECT, b, wire_WriteEffect(&fx, b, sizeof b));
    DebrisMsg debris = { 2, 200, -1, 0, 0, 0, 0 };
    answers += Message(SC_DEBRIS, b, wire_WriteDebris(&debris, b, sizeof b));
    answers += Message(SC_EMOTE, emote, 2);
    DropAnswerMsg drop = { 2, 9 };
    answers += Message(SC_DROP_ANSWER, b, wire_WriteDropAnswer(&drop, b, sizeof b));
    const uint8_t granted = 1;
    answers += Message(SC_FIRE_MISSION_ANSWER, &granted, 1);
    answers += Message(SC_LOAD_GAME, b, 0);
    ok &= tool_WriteFile(root + "/roundmsg_fuzz/one-of-each", answers.data(), answers.size());

    // One report within the rate, one far over it (control 0x65: frame 2,500).
    std::string within = std::string(1, (char)0x29) + report;
    ok &= tool_WriteFile(root + "/roundreport_fuzz/within-rate", within.data(), within.size());
    std::string fast = std::string(1, (char)0x65) + Report(65536 + 5000);
    ok &= tool_WriteFile(root + "/roundreport_fuzz/over-rate", fast.data(), fast.size());

    std::string own = std::string(1, (char)0x29) + std::string((const char*)reload, 3);
    ok &= tool_WriteFile(root + "/reload_fuzz/own-body", own.data(), own.size());
    const uint8_t item[3] = { 3, 0, 255 };
    std::string whole = std::string(1, (char)0x28) + std::string((const char*)item, 3);
    ok &= tool_WriteFile(root + "/reload_fuzz/whole-item", whole.data(), whole.size());
    return ok;
}

} // namespace actionseeds
