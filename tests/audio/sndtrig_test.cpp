// Sound trigger files: reading, member choice, layer filters, distance bands
// and what a play starts.
#include "audio/sndtrig.h"

#include <gtest/gtest.h>

#include <string>

#include "audio_support.h"
#include "core/bytes.h"
#include "core/str.h"
#include "support/testfs.h"

namespace {

// Builds trigger sets in memory, writes them with the game's own writer, loads them back and
// checks what a play would start. Member, Trigger and Entry give plain descriptions that a test
// adjusts; the fixture's Load turns them into set.sfx and then m_set, and Play asks for a trigger
// by name and returns one result per layer that passed the filters. The environment mask and the
// random seed are global state, so the fixture sets them afresh for each test. TriggerFile works
// on raw bytes instead, to check the header and damaged files.
SndTrigMemberDesc Member(uint32_t entry, uint32_t volume = 255, uint32_t cap = 255)
{
    // 0x10000 is 1.0 in 16.16, so a member leaves the trigger's pitch as it is.
    return SndTrigMemberDesc { entry, 0x10000, 0, volume, cap };
}

// Everything but name and pitch stays zero, so a test must set layerCount as well as fill the
// layers.
SndTrigDesc Trigger(const char* name)
{
    SndTrigDesc t;
    memset(&t, 0, sizeof t);
    str_Copy(t.name, sizeof t.name, name);
    t.basePitch = 0x10000;
    return t;
}

SndEntryDesc Entry(const char* name, const char* file, uint8_t volume = 200)
{
    SndEntryDesc e;
    memset(&e, 0, sizeof e);
    str_Copy(e.name, sizeof e.name, name);
    // Only the pointer is kept, so the string must outlive the call to sndtrig_Write; the tests
    // pass literals.
    e.fileName = file;
    e.volume = volume;
    return e;
}

class TriggerTest : public AudioCoreTest
{
protected:
    void SetUp() override
    {
        AudioCoreTest::SetUp();
        memset(&m_set, 0, sizeof m_set);
        // 6 is 2 + 4, which lets layers of both view groups through.
        sndtrig_SetEnvMask(6);
        // The seed fixes the first draw, on which RandomRunsContinueInOrderUpToTheirStart depends.
        sndtrig_SetRandom(0x2B0749C1u);
        // Three sounds of different lengths, each its own file.
        for (int i = 0; i < 3; i++) {
            // Lengths 100, 110 and 120 let a test tell from the length which file was loaded.
            std::vector<int16_t> s((size_t)(100 + 10 * i), (int16_t)(1000 * (i + 1)));
            ByteBuffer b;
            bytebuf_Init(&b);
            wave_Write(&b, s.data(), (uint32_t)s.size(), 1, 22050, 16);
            test_WriteFile(
                "s" + std::to_string(i) + ".wav", std::string((const char*)b.data, (size_t)b.size));
            bytebuf_Release(&b);
        }
        m_entries[0] = Entry("zero", "s0.wav", 10);
        // The capital is deliberate: tests look this sound up as "one" to show that case does not
        // matter.
        m_entries[1] = Entry("One", "s1.wav", 20);
        m_entries[2] = Entry("two", "s2.wav", 30);
    }
    void TearDown() override
    {
        // Voices stop first because they play from sounds that FreeSet releases.
        audio_StopAll();
        sndtrig_FreeSet(&m_set);
        AudioCoreTest::TearDown();
    }
    // With fwl 1 the file refers to sounds by file name; with 0 it carries their images. Tests
    // change m_entries before calling this, since the entries are written out here.
    void Load(const std::vector<SndTrigDesc>& triggers, uint32_t minVolume = 0, int fwl = 1)
    {
        ByteBuffer b;
        bytebuf_Init(&b);
        ASSERT_EQ(
            sndtrig_Write(&b, fwl, m_entries, 3, triggers.data(), (uint32_t)triggers.size(), minVolume), 0);
        ASSERT_TRUE(test_WriteFile("set.sfx", std::string((const char*)b.data, (size_t)b.size)));
        bytebuf_Release(&b);
        // sndtrig_LoadSet returns 1 at once for a set that is already loaded, so without this a
        // second Load would keep the old triggers.
        sndtrig_FreeSet(&m_set);
        ASSERT_EQ(sndtrig_LoadSet("set.sfx", &m_set, 77), 1);
    }
    // The distance is given in whole units and shifted to 16.16. A result is present even when no
    // voice began, in which case its handle is 0. The value passed back through started is no
    // voice count: a play too quiet to start still gives 1.
    std::vector<SoundPlayResult> Play(const char* name, int32_t volume = 255, int32_t distanceUnits = 0,
        int32_t pan = 0, int32_t* started = nullptr)
    {
        SoundPlayParams req { 0, pan, volume, 0, distanceUnits << 16 };
        int32_t n = sndtrig_PlayByName(name, &req, &m_set);
        if (started) *started = n;
        // Eight are enough, as a loaded trigger keeps at most eight layers.
        SoundPlayResult r[8];
        int32_t count = sndtrig_LastResults(r, 8);
        return std::vector<SoundPlayResult>(r, r + count);
    }

    SndEntryDesc m_entries[3];
    SoundTriggerSet m_set;
};

TEST_F(TriggerTest, InOrderMembersPlayZeroOneTwoZero)
{
    SndTrigDesc t = Trigger("shot");
    t.layerCount = 1;
    // 0x12 joins view group 2 with 0x10, under which the members take turns; the fourth play wraps
    // to the first.
    t.layers[0] = SndTrigLayerDesc { 0, 0, 0x12, 3, { Member(0), Member(1), Member(2) } };
    Load({ t });
    const char* expect[] = { "zero", "One", "two", "zero" };
    for (const char* name : expect) {
        std::vector<SoundPlayResult> r = Play("SHOT");
        ASSERT_EQ(r.size(), 1u);
        EXPECT_EQ(r[0].sound, sndtrig_FindSound(name, &m_set)->sound) << name;
        EXPECT_NE(r[0].handle, 0u);
        // The entry's own volume, 10 for "zero", does not scale the play.
        EXPECT_EQ(r[0].volume, 255) << "no far band: the request's volume";
        EXPECT_EQ(r[0].reverb, 0);
        EXPECT_EQ(r[0].pitch, 0x10000u);
    }
}

TEST_F(TriggerTest, RandomRunsContinueInOrderUpToTheirStart)
{
    SndTrigDesc t = Trigger("run");
    t.layerCount = 1;
    // Members 0 and 3 share a sound, so the test follows the layer's index and not the sound
    // heard.
    t.layers[0] = SndTrigLayerDesc { 0, 0, 0x82, 4, { Member(0), Member(1), Member(2), Member(0) } };
    Load({ t });
    // The first draw from 0x2B0749C1 is 0x2AAA98CB: (0xCB x 4) >> 8 = 3.
    SoundTrigger* trig = sndtrig_FindTrigger("run", &m_set);
    int expect[] = { 3, 0, 1, 2 };
    SoundLayer* layer = trig->layers[0];
    // The run opens with the drawn member 3 and leaves nextIndex at 0. The next plays take 0, 1
    // and 2, after which the index has come round to runEnd and the run is over.
    for (int i : expect) {
        uint16_t before = layer->nextIndex;
        Play("run");
        if (i == 3) {
            EXPECT_EQ(layer->runEnd, 3);
            EXPECT_EQ(layer->nextIndex, before) << "the run's random member leaves the index";
        } else {
            EXPECT_EQ(before, i);
        }
    }
    EXPECT_FALSE(layer->flags & SNDLAYER_RUN_ACTIVE) << "the run ends back at its random member";
}

TEST_F(TriggerTest, ViewGroupsAndTheEnvironmentBitFilterLayers)
{
    SndTrigDesc t = Trigger("mixed");
    t.layerCount = 2;
    t.layers[0] = SndTrigLayerDesc { 0, 0, 0x12, 1, { Member(0) } };
    t.layers[1] = SndTrigLayerDesc { 0, 0, 0x14, 1, { Member(1) } };
    SndTrigDesc env = Trigger("env");
    // With trigger flag 1, bit 0x20 also decides: both layers are in groups 2 and 4, yet only one
    // plays, and under mask 0x26 it is the one that has 0x20.
    env.flags = 1;
    env.layerCount = 2;
    env.layers[0] = SndTrigLayerDesc { 0, 0, 0x06, 1, { Member(0) } };
    env.layers[1] = SndTrigLayerDesc { 0, 0, 0x26, 1, { Member(1) } };
    Load({ t, env });
    sndtrig_SetEnvMask(2);
    EXPECT_EQ(Play("mixed").size(), 1u);
    // The call returns the mask it replaces.
    EXPECT_EQ(sndtrig_SetEnvMask(4), 2);
    std::vector<SoundPlayResult> r = Play("mixed");
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].sound, sndtrig_FindSound("one", &m_set)->sound);
    EXPECT_EQ(Play("env").size(), 1u);
    sndtrig_SetEnvMask(0x26);
    r = Play("env");
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].sound, sndtrig_FindSound("one", &m_set)->sound);
}

TEST_F(TriggerTest, FarBandFallsOffWithDistance)
{
    SndTrigDesc t = Trigger("far");
    t.layerCount = 1;
    t.layers[0] = SndTrigLayerDesc { 100, 0, 0x03, 1, { Member(0, 255, 200) } };
    // A minimum play volume of 1 is what keeps a volume of 0 from starting a voice.
    Load({ t }, 1);
    EXPECT_EQ(m_set.minPlayVolume, 1u);
    struct Case
    {
        int distance;
        int volume, reverb;
        bool started;
    } cases[] = {
        // v = (256 x 255) >> 8 = 255. At 0: u = 0xFFFF, 255 x u^2 >> 32 = 254, capped 200;
        // reverb 200 x 0xFFFF >> 15 = 399, capped 200. At 50: u = 32767, volume 63,
        // reverb 199. From 100 on, silence, and nothing is started.
        { 0, 200, 200, true },
        { 50, 63, 199, true },
        { 100, 0, 0, false },
        { 150, 0, 0, false },
    };
    for (const Case& c : cases) {
        int32_t gone = 0;
        std::vector<SoundPlayResult> r = Play("far", 255, c.distance, 77, &gone);
        ASSERT_EQ(r.size(), 1u);
        EXPECT_EQ(gone, 1);
        EXPECT_EQ(r[0].volume, c.volume) << c.distance;
        EXPECT_EQ(r[0].reverb, c.reverb) << c.distance;
        EXPECT_EQ(r[0].handle != 0, c.started) << c.distance;
        EXPECT_EQ(r[0].pan, 77) << "positional layer takes the request's pan";
    }
    // Volume sits in the high byte and reverb in the low one. Volume falls with the square of u,
    // while reverb is twice linear and capped, so it holds its cap for about half the band.
    EXPECT_EQ(sndtrig_FalloffVolume(50 << 16, 100 << 16, 255, 200), (63 << 8) | 199);
    EXPECT_EQ(sndtrig_FalloffVolume(100 << 16, 100 << 16, 255, 200), 0);
    // A far band of 0 gives silence and must not be divided by.
    EXPECT_EQ(sndtrig_FalloffVolume(5, 0, 255, 200), 0);
}

TEST_F(TriggerTest, NearBandGrowsFromSilenceAtTheSource)
{
    SndTrigDesc t = Trigger("near");
    t.layerCount = 1;
    // The far band comes first, then the near one: 1000 and 10.
    t.layers[0] = SndTrigLayerDesc { 1000, 10, 0x02, 1, { Member(0, 255, 255) } };
    Load({ t });
    EXPECT_EQ(Play("near", 255, 0)[0].volume, 0);
    int mid = Play("near", 255, 5)[0].volume;
    EXPECT_GT(mid, 0);
    // From the edge of the near band on only the far band acts:
    // u = 0xFFFF - 655 = 64880; 255 x 64880^2 >> 32 = 249.
    EXPECT_EQ(Play("near", 255, 10)[0].volume, 249);
    EXPECT_LT(mid, 249);
}

// The description holds nine of each; the ninth layer and the ninth member are gone after loading,
// and the rest still play.
TEST_F(TriggerTest, NineLayersLoadEightAndEightMembersAtMost)
{
    SndTrigDesc t = Trigger("big");
    t.layerCount = 9;
    for (int i = 0; i < 9; i++)
        t.layers[i] = SndTrigLayerDesc { 0, 0, 0x02, 1, { Member(0) } };
    t.layers[0].memberCount = 9;
    for (int i = 0; i < 9; i++)
        t.layers[0].members[i] = Member(2);
    Load({ t });
    SoundTrigger* trig = sndtrig_FindTrigger("big", &m_set);
    ASSERT_NE(trig, nullptr);
    EXPECT_EQ(trig->layerCount, 8u);
    EXPECT_EQ(trig->layers[0]->memberCount, 8);
    EXPECT_EQ(Play("big").size(), 8u);
}

TEST_F(TriggerTest, LookupsAndMissingThings)
{
    SndTrigDesc t = Trigger("shot");
    t.layerCount = 1;
    t.layers[0] = SndTrigLayerDesc { 0, 0, 0x42, 1, { Member(7) } }; // index past the table: entry 0
    Load({ t });
    EXPECT_EQ(sndtrig_GetSoundVolume("TWO", &m_set), 30);
    // -1 means absent, which keeps it apart from a real volume of 0.
    EXPECT_EQ(sndtrig_GetSoundVolume("nothing", &m_set), -1);
    EXPECT_EQ(sndtrig_FindTrigger("nothing", &m_set), nullptr);
    EXPECT_EQ(Play("nothing").size(), 0u);
    // Preloaded at set load: the layer has flag 0x40.
    EXPECT_EQ(m_set.entries[0].loaded, 1);
    EXPECT_EQ(m_set.entries[1].loaded, 0);
    EXPECT_EQ(fastmem_Header(m_set.entries[0].sound)->id, 77) << "the set's heap tag owns it";
    SoundObject* s = sndtrig_LoadSoundByName("one", &m_set);
    ASSERT_NE(s, nullptr);
    // 100 + 10 x 1 samples: the file s1.wav, read only now that it was asked for.
    EXPECT_EQ(s->length, 110u);
    // Drops the samples but not the set, which is why the LoadSet below finds it loaded.
    sndtrig_UnloadSounds(&m_set);
    EXPECT_EQ(m_set.entries[0].loaded, 0);
    EXPECT_EQ(sndtrig_LoadSet("set.sfx", &m_set, 1), 1) << "already loaded";
    SoundTriggerSet empty;
    memset(&empty, 0, sizeof empty);
    EXPECT_EQ(sndtrig_LoadSet("no such file.sfx", &empty, 1), 0);
    EXPECT_EQ(sndtrig_PlayByName("shot", nullptr, &empty), 0);
    EXPECT_EQ(sndtrig_GetSoundVolume("zero", &empty), -1);
}

TEST_F(TriggerTest, MissingSoundFileEndsThePlaysStarts)
{
    m_entries[0].fileName = "gone.wav";
    SndTrigDesc t = Trigger("two");
    t.layerCount = 2;
    t.layers[0] = SndTrigLayerDesc { 0, 0, 0x02, 1, { Member(0) } };
    t.layers[1] = SndTrigLayerDesc { 0, 0, 0x02, 1, { Member(1) } };
    Load({ t });
    // Starts at -1 so that the 0 expected below must have been written by the play.
    int32_t gone = -1;
    std::vector<SoundPlayResult> r = Play("two", 255, 0, 0, &gone);
    EXPECT_EQ(r.size(), 2u);
    EXPECT_EQ(gone, 0);
    EXPECT_EQ(r[1].handle, 0u) << "not started after a result without a sound";
}

TEST_F(TriggerTest, ImagesInsideTheFile)
{
    // An "AUD1" image of 4 samples stored in the file itself.
    const uint8_t image[]
        = { 'A', 'U', 'D', '1', 4, 0, 0, 0, 0, 0, 0, 0x10, 0, 0, 0, 1, 1, 0, 2, 0, 3, 0, 4, 0 };
    m_entries[0].image = image;
    m_entries[0].imageSize = sizeof image;
    m_entries[1].imageSize = 0; // absent
    m_entries[2].image = image;
    m_entries[2].imageSize = sizeof image;
    SndTrigDesc t = Trigger("in");
    t.layerCount = 1;
    // The member points past the absent entry 1, so entries must keep their index when one of them
    // is empty.
    t.layers[0] = SndTrigLayerDesc { 0, 0, 0x02, 1, { Member(2) } };
    Load({ t }, 0, 0);
    EXPECT_EQ(sndtrig_FindSound("one", &m_set), nullptr) << "image size 0 is absent";
    std::vector<SoundPlayResult> r = Play("in");
    ASSERT_EQ(r.size(), 1u);
    ASSERT_NE(r[0].sound, nullptr);
    EXPECT_EQ(r[0].sound->length, 4u);
    EXPECT_EQ(((const int16_t*)audio_Samples(r[0].sound))[3], 4);
}

TEST(TriggerFile, HeaderBytesAndMalformedFiles)
{
    // No fixture here, so the test has to do this set-up itself.
    filestest_Setup();
    ByteBuffer b;
    bytebuf_Init(&b);
    ASSERT_EQ(sndtrig_Write(&b, 1, nullptr, 0, nullptr, 0, 0), 0);
    // header length 24, "1FWL", no sounds, no references, no trigger block, names at 24.
    const uint8_t head[]
        = { 24, 0, 0, 0, '1', 'F', 'W', 'L', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 24, 0, 0, 0 };
    ASSERT_GE(b.size, 24);
    EXPECT_EQ(memcmp(b.data, head, 24), 0);
    bytebuf_Release(&b);

    SndEntryDesc e = Entry("a", "a.wav");
    SndTrigDesc t = Trigger("t");
    t.layerCount = 2;
    t.layers[0] = SndTrigLayerDesc { 5, 1, 0x07, 2, { Member(0), Member(0) } };
    t.layers[1] = SndTrigLayerDesc { 0, 0, 0x02, 1, { Member(0) } };
    bytebuf_Init(&b);
    ASSERT_EQ(sndtrig_Write(&b, 1, &e, 1, &t, 1, 9), 0);
    // Copied out because the buffer is released on the next line.
    std::vector<uint8_t> file(b.data, b.data + b.size);
    bytebuf_Release(&b);
    SoundTriggerSet set;
    char error[96];
    memset(&set, 0, sizeof set);
    ASSERT_EQ(sndtrig_ParseImage(file.data(), file.size(), &set, error, sizeof error), 0) << error;
    EXPECT_EQ(set.minPlayVolume, 9u);
    EXPECT_STREQ(set.entries[0].fileName, "a.wav");
    EXPECT_EQ(set.triggers[0].layers[0]->farBand, 5);
    sndtrig_FreeSet(&set);
    // Every cut of the file is refused or read within it.
    int refused = 0;
    for (size_t n = 0; n < file.size(); n++) {
        // A fresh copy of exactly n bytes, so nothing of the full file lies behind the cut for the
        // parser to read.
        std::vector<uint8_t> cut(file.begin(), file.begin() + n);
        memset(&set, 0, sizeof set);
        refused += sndtrig_ParseImage(cut.data(), cut.size(), &set, error, sizeof error) != 0;
        // Runs after a refusal too, so FreeSet has to cope with a set that was only partly filled.
        sndtrig_FreeSet(&set);
    }
    // Each shorter length must be refused, from 0 bytes up to one byte less than the whole.
    EXPECT_EQ(refused, (int)file.size());
    // Counts that claim more than the file holds.
    std::vector<uint8_t> big = file;
    // Offset 8 holds the number of sounds, right after the length and "1FWL". A count this large
    // must be checked against the file size before it is used to read or allocate.
    le_PutU32(big.data() + 8, 0x7FFFFFFF);
    memset(&set, 0, sizeof set);
    EXPECT_EQ(sndtrig_ParseImage(big.data(), big.size(), &set, error, sizeof error), -1);
    sndtrig_FreeSet(&set);
}

} // namespace
