// Mission dialogs: the DLG0 file, and the manager's turns, pauses, slot
// limit, missing clips and silent lines.
#include "missionfixture.h"

#include <cstdlib>
#include <fstream>
#include <string>

#include "audio/audio_support.h"
#include "audio/sndtrig.h"
#include "core/str.h"
#include "core/text.h"
#include "core/textlookup.h"
#include "frontend/profile.h"
#include "mp/cltext.h"
#include "soldiers/msglog.h"

namespace {

// A clip of 100 samples at 22050 Hz: its rate word 2^28 gives
// b = (2^14 x 44100) >> 14 = 44100, so it lasts ((44100 + 100 x 62) / 44100) x 2
// = 2 updates, and the mixer is through with it after 100 frames.
const uint32_t kClipSamples = 100;

std::vector<uint8_t> DlgFile(const std::vector<DlgSourceDialog>& dialogs, int32_t idDefs = 0)
{
    ByteBuffer b;
    bytebuf_Init(&b);
    EXPECT_EQ(dlg_WriteFile(&b, dialogs.data(), (int32_t)dialogs.size(), idDefs), 0);
    std::vector<uint8_t> out(bytebuf_GetData(&b), bytebuf_GetData(&b) + bytebuf_GetSize(&b));
    bytebuf_Release(&b);
    return out;
}

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream f(path, std::ios::binary);
    f.write((const char*)bytes.data(), (std::streamsize)bytes.size());
}

// The dialog manager over its own bank, voicing through the mixer on the test
// device, which mixes only when a test says so.
class Dialogs : public MissionTest
{
protected:
    void SetUp() override
    {
        MissionTest::SetUp();
        audiotest_StartCore(2);
        m_dir = filestest_Dir("dialogs");
        for (const char* clip : { "a1", "a2", "b1", "b2", "x1", "x2" })
            m_clips.push_back({ clip, 128 });
    }
    void TearDown() override
    {
        MissionTest::TearDown();
        audiotest_StopCore();
    }
    // Writes the dialog file and its bank and loads them as a mission start does.
    void Load(const std::vector<DlgSourceDialog>& dialogs)
    {
        audiotest_WriteBank(m_dir + "/m.pwf", m_clips, kClipSamples);
        WriteBytes(m_dir + "/m.dbf", DlgFile(dialogs));
        ASSERT_EQ(dlg_Load((m_dir + "/m.dbf").c_str()), 1);
        dlg_SetRate(62);
        dlg_SetLineCallback(snd_DialogLineCallback);
        dlg_SetTextCallback(snd_DialogTextCallback);
        m_seen = AudioSlotInfo {};
    }
    // The bank's clip that a sound object is, "" for none.
    static std::string ClipOf(const SoundObject* sound)
    {
        for (uint32_t i = 0; sound && i < DlgMgr.bank.soundCount; i++)
            if (DlgMgr.bank.entries[i].sound == sound) return DlgMgr.bank.entries[i].name;
        return "";
    }
    static AudioSlotInfo Voice()
    {
        AudioSlotInfo v;
        audio_GetSlotInfo(DLG_VOICE_SLOT, &v);
        return v;
    }
    // Notes a clip that the manager started in the dialog slot since the last
    // look (nothing mixes in between, so any change is a start).
    void Look()
    {
        AudioSlotInfo now = Voice();
        std::string clip = ClipOf(now.playing);
        if (!clip.empty()
            && (now.playing != m_seen.playing || now.position != m_seen.position
                || now.queued != m_seen.queued))
            m_started += (m_started.empty() ? "" : " ") + clip;
        m_seen = now;
    }
    // The clips started so far, in order.
    std::string Started() const { return m_started; }
    void Tick(int n = 1)
    {
        for (int i = 0; i < n; i++) {
            dlg_Tick(1);
            Look();
        }
    }
    // Lets the mixer play the current voice to its end.
    void EndVoice()
    {
        EXPECT_NE(audio_IsPlaying(DlgMgr.voiceChannel), 0u);
        audiotest_Mix((int)kClipSamples * 2);
        EXPECT_EQ(audio_IsPlaying(DlgMgr.voiceChannel), 0u);
        m_seen = Voice();
    }
    SoundEntry* Clip(const char* name) { return sndtrig_FindSound(name, &DlgMgr.bank); }

    std::string m_dir;
    std::vector<AudioTestClip> m_clips;
    std::string m_started;
    AudioSlotInfo m_seen {};
};

const DlgSourceLine kA[] = { { "a1", "a_1", 0, 0, { 0, 0, 0 } }, { "a2", "a_2", 0, 0, { 0, 0, 0 } } };
const DlgSourceLine kB[] = { { "b1", "b_1", 0, 0, { 0, 0, 0 } }, { "b2", "b_2", 0, 0, { 0, 0, 0 } } };

TEST(DlgFileFormat, WriterMatchesTheStoredLayout)
{
    const DlgSourceLine line = { "clip", "x_2", 7, 5, { 1, -2, 3 } };
    const DlgSourceDialog d = { "dlg001", &line, 1 };
    std::vector<uint8_t> got = DlgFile({ d }, 1);
    std::vector<uint8_t> want(28 + 32 + 52 + 68, 0);
    uint8_t* p = want.data();
    memcpy(p, "DLG0", 4);
    le_PutU32(p + 12, 1); // one id definition
    le_PutU32(p + 16, 28); // at 28
    le_PutU32(p + 20, 1); // one dialog
    le_PutU32(p + 24, 60); // at 28 + 32
    memcpy(p + 60 + 4, "dlg001", 6); // name
    le_PutU32(p + 60 + 28, 1); // line count
    uint8_t* l = p + 60 + 52;
    memcpy(l + 4, "clip", 4);
    memcpy(l + 28, "x_2", 3);
    l[52] = 7; // line byte
    l[53] = 5; // pause
    le_PutU32(l + 56, 1);
    le_PutU32(l + 60, (uint32_t)-2);
    le_PutU32(l + 64, 3);
    EXPECT_EQ(got, want);

    filestest_Setup();
    ASSERT_EQ(dlg_LoadBytes(want.data(), want.size()), 1);
    ASSERT_EQ(DlgMgr.dialogCount, 1);
    EXPECT_EQ(DlgMgr.idDefCount, 1);
    const DlgLine& read = DlgMgr.dialogs[0].lines[0];
    EXPECT_STREQ(DlgMgr.dialogs[0].name, "dlg001");
    EXPECT_STREQ(read.clip, "clip");
    EXPECT_STREQ(read.label, "x_2");
    EXPECT_EQ(read.lineByte, 7);
    EXPECT_EQ(read.pause, 5);
    EXPECT_EQ(read.words[1], -2);
    dlg_Clear();
}

TEST_F(Dialogs, MalformedFilesAreRefused)
{
    std::vector<uint8_t> good = DlgFile({ { "dlg001", kA, 2 }, { "dlg002", kB, 2 } }, 1);
    auto with = [&](size_t at, uint32_t v) {
        std::vector<uint8_t> b = good;
        le_PutU32(&b[at], v);
        return b;
    };
    const size_t firstDialog = 28 + 32;
    struct Case
    {
        const char* name;
        std::vector<uint8_t> bytes;
    } cases[] = {
        { "header cut short", std::vector<uint8_t>(good.begin(), good.begin() + 27) },
        { "wrong magic", with(0, 0x31474C44u) },
        { "id definitions past the end", with(12, 0x08000000u) },
        { "id definition offset past the end", with(16, (uint32_t)good.size() + 1) },
        { "dialog count past the end", with(20, 0xFFFFFFFFu) },
        { "dialog offset past the end", with(24, 0xFFFFFFF0u) },
        { "line count past the end", with(firstDialog + 28, 5) },
        { "huge line count", with(firstDialog + 28, 0x80000000u) },
        { "last dialog cut short", std::vector<uint8_t>(good.begin(), good.end() - 1) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(dlg_LoadBytes(c.bytes.data(), c.bytes.size()), 0);
        EXPECT_EQ(DlgMgr.dialogCount, 0);
        EXPECT_EQ(DlgMgr.dialogs, nullptr);
        EXPECT_STRNE(dlg_LastError(), "");
    }
    // A name that fills its whole field still ends.
    std::vector<uint8_t> b = good;
    memset(&b[firstDialog + 4], 'n', 24);
    ASSERT_EQ(dlg_LoadBytes(b.data(), b.size()), 1);
    EXPECT_EQ(strlen(DlgMgr.dialogs[0].name), 24u);
}

TEST_F(Dialogs, LoadFindsTheBankBesideTheFile)
{
    WriteBytes(m_dir + "/m01.dlg", DlgFile({ { "dlg001", kA, 2 } }));
    audiotest_WriteBank(m_dir + "/m01.pwf", { { "p1", 1 } }, kClipSamples);
    ASSERT_EQ(dlg_Load((m_dir + "/m01.dlg").c_str()), 1);
    EXPECT_EQ(std::string(DlgMgr.bank.fileName), m_dir + "/m01.pwf");
    EXPECT_NE(Clip("p1"), nullptr);
    audiotest_WriteBank(m_dir + "/m01.lwf", { { "l1", 2 } }, kClipSamples);
    ASSERT_EQ(dlg_Load((m_dir + "/m01.dlg").c_str()), 1);
    EXPECT_EQ(std::string(DlgMgr.bank.fileName), m_dir + "/m01.lwf");
    EXPECT_EQ(Clip("p1"), nullptr);
    EXPECT_NE(Clip("l1"), nullptr);
    EXPECT_EQ(dlg_Load((m_dir + "/none.dlg").c_str()), 0);
    EXPECT_EQ(DlgMgr.bank.loaded, 0);
}

TEST_F(Dialogs, TwoDialogsSpeakInTurns)
{
    Load({ { "dlg001", kA, 2 }, { "dlg002", kB, 2 } });
    ASSERT_EQ(dlg_Play("dlg001"), 1);
    ASSERT_EQ(dlg_Play("dlg002"), 1);
    Tick(); // a1 starts
    Tick(); // dlg002 waits while a1 plays
    EXPECT_EQ(Started(), "a1");
    EndVoice();
    Tick(); // dlg001 counts out its line; dlg002 speaks
    EXPECT_EQ(Started(), "a1 b1");
    Tick(4); // dlg001's line is over but b1 still plays
    EXPECT_EQ(Started(), "a1 b1");
    EndVoice();
    Tick();
    EXPECT_EQ(Started(), "a1 b1 a2");
    EndVoice();
    Tick();
    EXPECT_EQ(Started(), "a1 b1 a2 b2");
    EndVoice();
    Tick(8);
    EXPECT_EQ(DlgMgr.activeCount, 0);
    EXPECT_EQ(dlg_WasPlayed(1), 1);
    EXPECT_EQ(dlg_WasPlayed(2), 1);
}

TEST_F(Dialogs, PausesInTenthsOfASecond)
{
    // x1 lasts 2 updates: started at update 1, counting from update 2, down to
    // 0 at update 4; update 5 starts x2 when the pause is 0. A pause of one
    // tenth is 62 / 10 = 6 updates, counted at updates 6..11: x2 at update 12.
    for (uint8_t pause : { 0, 1 }) {
        SCOPED_TRACE((int)pause);
        m_started.clear();
        const DlgSourceLine lines[]
            = { { "x1", "x_1", 0, pause, { 0, 0, 0 } }, { "x2", "x_2", 0, 0, { 0, 0, 0 } } };
        Load({ { "dlg003", lines, 2 } });
        ASSERT_EQ(dlg_Play("dlg003"), 1);
        Tick();
        EndVoice();
        int update = 1;
        while (Started() == "x1" && update < 100) {
            Tick();
            update++;
        }
        EXPECT_EQ(Started(), "x1 x2");
        EXPECT_EQ(update, pause ? 12 : 5);
    }
}

TEST_F(Dialogs, CountingWaitsForADrawnFrame)
{
    Load({ { "dlg001", kA, 2 } });
    dlg_Play("dlg001");
    Tick();
    EndVoice();
    for (int i = 0; i < 10; i++)
        dlg_Tick(0);
    EXPECT_EQ(DlgMgr.slots[0].wait, 2u);
    Tick(4);
    EXPECT_EQ(Started(), "a1 a2");
}

TEST_F(Dialogs, SeventeenthDialogIsRefusedButCountsAsPlayed)
{
    std::vector<DlgSourceDialog> d;
    std::vector<std::string> names;
    for (int i = 1; i <= 17; i++) {
        char name[16];
        str_Format(name, sizeof name, "dlg%03d", i);
        names.push_back(name);
    }
    for (const std::string& n : names)
        d.push_back({ n.c_str(), kA, 1 });
    Load(d);
    for (int i = 1; i <= 16; i++)
        EXPECT_EQ(dlg_Play(names[(size_t)i - 1].c_str()), 1) << i;
    EXPECT_EQ(dlg_Play("dlg017"), 0);
    EXPECT_EQ(DlgMgr.activeCount, 16);
    EXPECT_EQ(dlg_IsActive(17), 0);
    EXPECT_EQ(dlg_WasPlayed(17), 1);
    EXPECT_EQ(dlg_WasPlayed(16), 0);
    EXPECT_EQ(dlg_IsActive(16), 1);
    // A dialog the file lacks leaves no trace.
    EXPECT_EQ(dlg_Play("dlg099"), 0);
    EXPECT_EQ(dlg_WasPlayed(99), 0);
    // Stopping compacts the slots.
    EXPECT_EQ(dlg_Stop("dlg002"), 1);
    EXPECT_EQ(dlg_Stop("dlg002"), 0);
    EXPECT_EQ(DlgMgr.activeCount, 15);
    EXPECT_STREQ(DlgMgr.slots[1].dialog->name, "dlg003");
    dlg_ResetActive();
    EXPECT_EQ(DlgMgr.activeCount, 0);
    EXPECT_EQ(dlg_WasPlayed(1), 0);
}

TEST_F(Dialogs, MissingClipLastsTwelveUpdatesAndSaysSo)
{
    NetGame = 1; // hosting: game messages keep their colour, lines go to the clients
    const DlgSourceLine lines[]
        = { { "nothere", "n_1", 0, 0, { 0, 0, 0 } }, { "x1", "x_1", 0, 0, { 0, 0, 0 } } };
    Load({ { "dlg004", lines, 2 } });
    dlg_Play("dlg004");
    Tick();
    EXPECT_EQ(DlgMgr.slots[0].wait, 12u);
    EXPECT_STREQ(GameLogRaw.lines[0].text, "EX Cannot load audio: nothere");
    EXPECT_EQ(GameLogRaw.lines[0].colour, -56798);
    EXPECT_EQ(GameLogRaw.lines[0].time, 930);
    EXPECT_EQ(Started(), "");
    EXPECT_EQ(svclog_CountPrefix("server_SendDialog dlg004 0"), 1);
    Tick(13); // one update to start counting, twelve to count
    EXPECT_EQ(Started(), "");
    EXPECT_EQ(DlgMgr.slots[0].wait, 0u);
    Tick();
    EXPECT_EQ(Started(), "x1");
    EXPECT_EQ(svclog_CountPrefix("server_SendDialog dlg004 1"), 1);
}

TEST_F(Dialogs, SilentDialogueStillAdvances)
{
    GameSettings.DialogueLevel = 0;
    int32_t messages = console_MessageCount();
    Load({ { "dlg001", kA, 2 } });
    dlg_Play("dlg001");
    Tick(); // a1, 2 updates
    EXPECT_EQ(dlg_WasPlayed(1), 0);
    Tick(3);
    Tick(); // a2
    EXPECT_EQ(DlgMgr.slots[0].nextLine, 2);
    Tick(4);
    EXPECT_EQ(DlgMgr.activeCount, 0);
    EXPECT_EQ(dlg_WasPlayed(1), 1);
    EXPECT_EQ(Started(), "");
    EXPECT_EQ(console_MessageCount(), messages);
}

TEST_F(Dialogs, VolumeSubtitlesAndClipRelease)
{
    // Mission strings: a2 by its clip name, a1 by its label's number (entry 0).
    std::vector<uint8_t> table;
    SetMissionStrings("[Mission Dialog]\r\nzero=Entry zero.\r\na2=Second line.\r\n", &table);

    const DlgSourceLine lines[] = { { "a1", "radio_0", 0, 0, { 0, 0, 0 } },
        { "a2", "radio_", 0, 0, { 0, 0, 0 } }, { "b1", "none", 0, 0, { 0, 0, 0 } } };
    m_clips[2].volume = 0; // b1
    Load({ { "dlg005", lines, 3 } });
    GameSettings.DialogueLevel = 200;
    dlg_Play("dlg005");
    Tick();
    EXPECT_STREQ(console_LastMessage(), "Entry zero.");
    // 128 x 200 / 256 = 100, centred, pitch 1.0.
    EXPECT_EQ(Started(), "a1");
    AudioSlotInfo v = Voice();
    EXPECT_EQ(v.pan, 0);
    EXPECT_EQ(v.volume, 100);
    EXPECT_EQ(v.reverb, 0);
    EXPECT_EQ(v.pitch, 0x10000u);
    EXPECT_EQ(Clip("a1")->loaded, 1);
    EndVoice();
    Tick(4);
    EXPECT_EQ(Clip("a1")->loaded, 0); // released once its voice ended
    EXPECT_EQ(Clip("a1")->sound, nullptr);
    EXPECT_STREQ(console_LastMessage(), "Second line.");
    EndVoice();
    int32_t messages = console_MessageCount();
    Tick(4);
    // Clip volume 0 plays at 200 x 255 / 256 = 199; "none" selects no text.
    EXPECT_EQ(Started(), "a1 a2 b1");
    v = Voice();
    EXPECT_EQ(v.pan, 0);
    EXPECT_EQ(v.volume, 199);
    EXPECT_EQ(v.pitch, 0x10000u);
    EXPECT_EQ(console_MessageCount(), messages);
}

// The host sends each dialog line it starts (SC_DIALOG {name, line}): a
// client speaks that line, in its character's voice where it has one, and
// not the whole dialog again; the host's own client speaks nothing twice.
TEST_F(Dialogs, AHostsLineReachesTheClientAsThatLine)
{
    m_clips.push_back({ "3a1", 50 });
    Load({ { "dlg001", kA, 2 } });
    const int32_t face = ProfileSettings.faceNumber;
    ProfileSettings.faceNumber = 3;
    const std::string second("dlg001\0\x01\x00", 9), first("dlg001\0\x00\x00", 9);
    LocalServer = 1;
    client_OnDialog(nullptr, (const uint8_t*)second.data(), (int32_t)second.size());
    Look();
    EXPECT_EQ(Started(), "");
    LocalServer = 0;
    client_OnDialog(nullptr, (const uint8_t*)second.data(), (int32_t)second.size());
    Look();
    client_OnDialog(nullptr, (const uint8_t*)first.data(), (int32_t)first.size());
    Look();
    EXPECT_EQ(Started(), "a2 3a1");
    EXPECT_EQ(DlgMgr.activeCount, 0) << "no dialog runs on by itself";
    ProfileSettings.faceNumber = face;
}

TEST_F(Dialogs, ClientLinesUseTheCharactersOwnVoice)
{
    m_clips.push_back({ "3a1", 50 });
    Load({ { "dlg001", kA, 2 } });
    dlg_PlayLineByName(3, "dlg001", 0);
    Look();
    EXPECT_EQ(Voice().volume, 49); // the character's own clip: volume byte 50 x 255 / 256
    dlg_PlayLineByName(4, "dlg001", 1);
    Look();
    dlg_PlayLineByName(3, "dlg001", 2); // no such line
    Look();
    dlg_PlayLineByName(3, "dlg009", 0);
    Look();
    EXPECT_EQ(Started(), "3a1 a2");
    EXPECT_NE(audio_IsPlaying(DlgMgr.voiceChannel), 0u);
    dlg_StopVoice();
    EXPECT_EQ(audio_IsPlaying(DlgMgr.voiceChannel), 0u);
}

DlgLineInfo g_seen;
int Keep(DlgLineInfo* info)
{
    g_seen = *info;
    info->volume = 77;
    return 1;
}

TEST_F(Dialogs, LineCallbackGetsTheLineAndSetsTheVoice)
{
    const DlgSourceLine line = { "x1", "x_1", 9, 0, { 4, -5, 6 } };
    Load({ { "dlg006", &line, 1 } });
    dlg_SetLineCallback(Keep);
    dlg_Play("dlg006");
    Tick();
    EXPECT_EQ(g_seen.lineByte, 9);
    EXPECT_EQ(g_seen.words[0], 4);
    EXPECT_EQ(g_seen.words[1], -5);
    EXPECT_EQ(g_seen.words[2], 6);
    EXPECT_EQ(g_seen.volume, 128); // the clip's volume byte
    EXPECT_EQ(g_seen.sound, Clip("x1")->sound);
    EXPECT_EQ(Started(), "x1");
    EXPECT_EQ(Voice().volume, 77);
}

TEST_F(Dialogs, NothingHappensWithoutALineCallback)
{
    std::vector<uint8_t> bytes = DlgFile({ { "dlg001", kA, 2 } });
    ASSERT_EQ(dlg_LoadBytes(bytes.data(), bytes.size()), 1);
    dlg_Play("dlg001");
    Tick(10);
    EXPECT_EQ(DlgMgr.slots[0].nextLine, 0);
    EXPECT_EQ(Started(), "");
}

TEST_F(Dialogs, TriggersAskTheManager)
{
    Load({ { "dlg001", kA, 1 } });
    EventTrigger notActive = Trig(7, 34, 1), played = Trig(7, 35, 1);
    EXPECT_EQ(event_TestTrigger(&notActive), 1);
    EXPECT_EQ(event_TestTrigger(&played), 0);
    dlg_Play("dlg001");
    EXPECT_EQ(event_TestTrigger(&notActive), 0);
    EXPECT_EQ(event_TestTrigger(&played), 0);
    Tick();
    EndVoice();
    Tick(4);
    EXPECT_EQ(event_TestTrigger(&notActive), 1);
    EXPECT_EQ(event_TestTrigger(&played), 1);
}

} // namespace
