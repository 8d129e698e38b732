// Prints the force-feedback mirror as an outside program sees it:
//   ffbtool            the shared block "Korax Corps" of a running game
//   ffbtool <file>     44 bytes saved from it
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

#include "core/ffb.h"
#include "platform/win32/win32.h"

// Decodes one force-feedback mirror block and prints its fields as text. The bytes come either
// from a saved file, read whole, or from a read-only view of the named shared block; both ways end
// in Print, which lets ffb_ReadMirror judge the size. A block it refuses gives exit code 1, wrong
// usage gives 2.
static int Print(const uint8_t* bytes, size_t size)
{
    ForceEffects r;
    if (ffb_ReadMirror(bytes, size, &r) != 0) {
        fprintf(stderr, "%zu bytes: the mirror is %d\n", size, (int)FFB_MIRROR_BYTES);
        return 1;
    }
    printf("attitude roll 0x%08x pitch 0x%08x yaw 0x%08x\n", r.roll, r.pitch, r.yaw);
    printf("hit strength %d direction 0x%08x\n", r.hitStrength, r.hitDirection);
    printf("rotor %d engine %d\n", r.rotorStrength, r.engineLevel);
    printf("triggers hit %u R %u F1 %u F2 %u F3 %u W1 %u W2 %u\n", r.hitTrigger, r.triggerR, r.triggerF1,
        r.triggerF2, r.triggerF3, r.triggerW1, r.triggerW2);
    printf("rumble A %u B %u C %u\n", r.rumbleA, r.rumbleB, r.rumbleC);
    return 0;
}

int main(int argc, char** argv)
{
    if (argc > 2) {
        fprintf(stderr, "usage: ffbtool [file]\n");
        return 2;
    }
    if (argc == 2) {
        std::ifstream in(argv[1], std::ios::binary);
        if (!in) {
            fprintf(stderr, "%s: cannot read\n", argv[1]);
            return 1;
        }
        const std::vector<uint8_t> bytes(
            (std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        return Print(bytes.data(), bytes.size());
    }
    HANDLE m = OpenFileMappingA(FILE_MAP_READ, FALSE, FFB_MIRROR_NAME);
    const uint8_t* view
        = m ? (const uint8_t*)MapViewOfFile(m, FILE_MAP_READ, 0, 0, FFB_MIRROR_BYTES) : nullptr;
    // A null view covers both a mapping that does not exist and one that could not be viewed; only
    // the second leaves a handle to close.
    if (!view) {
        fprintf(stderr, "no shared block \"%s\": no game has run force feedback\n", FFB_MIRROR_NAME);
        if (m) CloseHandle(m);
        return 1;
    }
    // Print reads straight through the view, so unmapping has to wait until it has returned.
    const int rc = Print(view, FFB_MIRROR_BYTES);
    UnmapViewOfFile(view);
    CloseHandle(m);
    return rc;
}
