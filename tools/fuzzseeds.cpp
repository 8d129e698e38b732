// fuzzseeds: writes the seed corpora of the file-reader fuzz targets
// (fuzz/corpus/<target>/) with the game's own writers:
//   fuzzseeds <corpus-folder>
#include <string>

#include "core/bytebuf.h"
#include "core/lineread.h"
#include "core/pff.h"
#include "core/text.h"
#include "mpseeds.h"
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
    ok &= mpseeds::WriteSeeds(root);
    return ok ? 0 : tool_Fail(kTool, "cannot write the seeds under " + root);
}
