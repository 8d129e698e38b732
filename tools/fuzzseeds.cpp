// fuzzseeds: writes the seed corpora of the file-reader fuzz targets
// (fuzz/corpus/<target>/) with the game's own writers:
//   fuzzseeds <corpus-folder>
#include <string>

#include "audio/audio.h"
#include "audio/music.h"
#include "audio/musicvm.h"
#include "audio/sndtrig.h"
#include "audio/wave.h"
#include "core/bytebuf.h"
#include "core/lineread.h"
#include "core/pff.h"
#include "core/text.h"
#include "core/str.h"
#include "toolsupport.h"

static const char* kTool = "fuzzseeds";

static bool Save(const std::string& dir, const char* name, const void* data, size_t size)
{
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    return tool_WriteFile(dir + "/" + name, data, size);
}

static bool SaveBuffer(const std::string& dir, const char* name, ByteBuffer* b)
{
    bool ok = Save(dir, name, bytebuf_GetData(b), (size_t)bytebuf_GetSize(b));
    bytebuf_Release(b);
    return ok;
}

static bool SaveText(const std::string& dir, const char* name, const std::string& text)
{
    return Save(dir, name, text.data(), text.size());
}

int main(int argc, char** argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: fuzzseeds <corpus-folder>\n");
        return 2;
    }
    std::string root = argv[1];
    ByteBuffer b;
    bytebuf_Init(&b);
    bool ok = true;

    std::string pff = root + "/pff_fuzz";
    const std::string items = "item 100001 rifle\r\n";
    PffSourceEntry entries[3] = {{"ITEMS.DEF", items.data(), (uint32_t)items.size(), PFF_FLAG_SCRAMBLED},
                                 {"README.TXT", "plain", 5, 0},
                                 {"EMPTY.BIN", "", 0, 0}};
    ok &= pff_BuildArchive(entries, 3, 36, &b, nullptr, 0) == 0 && SaveBuffer(pff, "three-entries", &b);
    ok &= pff_BuildArchive(entries + 1, 1, 28, &b, nullptr, 0) == 0 && SaveBuffer(pff, "short-records", &b);

    std::string tbl = root + "/strtable_fuzz";
    const std::string source = "[Overlays]\r\nScore=Score: \r\nTitle=Tab\\there\r\n[MENU]\r\nQuit=Quit game\r\n";
    ok &= text_CompileSource(source.data(), source.size(), &b, nullptr, 0) == 0 && SaveBuffer(tbl, "two-sections", &b);
    ok &= text_CompileSource("", 0, &b, nullptr, 0) == 0 && SaveBuffer(tbl, "empty", &b);

    std::string lr = root + "/lineread_fuzz";
    ok &= SaveText(lr, "plain", "// comment\r\nitem 100, \"Rifle M4\" ; note\r\n/skip\r\n  speed = 4.5\r\nlast");
    ok &= SaveText(lr, "lf-only", "a b\nc,d\n\"q // ;\" e\n");
    const std::string keyedText = "weapon M4 3 \"30 rounds\"\r\n";
    ok &= cfg_BuildKeyedDef(keyedText.data(), keyedText.size(), DEFKEY_ITEMS, &b) == 0 && SaveBuffer(lr, "keyed", &b);

    std::string cfg = root + "/cfg_fuzz";
    ok &= SaveText(cfg, "sections", "[WEAPONS]\r\nCOUNT = 3 ; three\r\nMIX = 1, 2.5  abc\r\n[Ammo]\r\n\tIND = 7 8\r\n");
    ok &= SaveText(cfg, "duplicates", "[S]\r\nA = 1\r\nHOLE = , ,\r\nA = -.5\r\n[T\r\nB=x\r\n");

    std::string wav = root + "/wave_fuzz";
    const int16_t tone[12] = {0, 3000, 6000, 3000, 0, -3000, -6000, -3000, 0, 100, -100, 0};
    ok &= wave_Write(&b, tone, 12, 1, 22050, 16) == 0 && SaveBuffer(wav, "mono16", &b);
    ok &= wave_Write(&b, tone, 6, 2, 11025, 8) == 0 && SaveBuffer(wav, "stereo8", &b);
    ok &= wave_Write(&b, tone, 12, 1, 22050, 4) == 0 && SaveBuffer(wav, "adpcm", &b);
    const uint8_t aud1[] = {'A', 'U', 'D', '1', 2, 0, 0, 0, 0, 0, 0, 0x10, 0, 0, 0, 1, 5, 0, 6, 0};
    ok &= Save(wav, "aud1", aud1, sizeof aud1);

    std::string trig = root + "/sndtrig_fuzz";
    SndEntryDesc sounds[2] = {{"shot", 200, "shot.wav", nullptr, 0}, {"echo", 100, "echo.wav", nullptr, 0}};
    SndTrigDesc t = {};
    str_Copy(t.name, sizeof t.name, "rifle");
    t.basePitch = 0x10000;
    t.layerCount = 2;
    t.layers[0] = SndTrigLayerDesc {0, 0, 0x13, 2, {{0, 0x10000, 0x800, 255, 255}, {1, 0x10000, 0, 200, 180}}};
    t.layers[1] = SndTrigLayerDesc {300, 10, 0xC6, 1, {{1, 0xF000, 0, 255, 200}}};
    ok &= sndtrig_Write(&b, 1, sounds, 2, &t, 1, 0) == 0 && SaveBuffer(trig, "fwl", &b);
    sounds[0].image = aud1;
    sounds[0].imageSize = sizeof aud1;
    ok &= sndtrig_Write(&b, 0, sounds, 2, &t, 1, 5) == 0 && SaveBuffer(trig, "images", &b);

    std::string rev = root + "/reverb_fuzz";
    ok &= SaveText(rev, "two-rows", "; presets\r\n64, 64\r\n128\r\n7FH, -5\r\n100\r\n200,,0\r\n"
                                    "> next\r\n0,0\r\n10\r\n0,0\r\n5\r\n64,64\r\n<\r\n");

    std::string scr = root + "/musicscript_fuzz";
    const uint8_t code[] = {1, 0, 1, 9, 64, 0, 8, 0, 15, 40, 4, 1, 7, 53, 3, 0, 2, 11, 40, 0, 40, 4, 0, 0,
                            62, 0, 58, 48, 26, 0, 0, 0, 8, 0, 8, 4, 57};
    const uint32_t states[2] = {0, 24};
    const uint8_t cdata[4] = {1, 2, 3, 4};
    const uint32_t consts[1] = {0};
    MusicScriptDesc d = {"kvqmusic", 16, 8, code, sizeof code, states, 2, 0, consts, 1, cdata, 4, 0, 32};
    const char* builtins[3] = {"GGRnd", "FSet", "GSDV"};
    ok &= music_WriteScript(&b, &d, 1, builtins, 3) == 0 && SaveBuffer(scr, "kvqmusic", &b);
    return ok ? 0 : tool_Fail(kTool, "cannot write the seeds under " + root);
}
