// xorloop OUT FILE...: the floor scrambled packing is measured against. Reads
// each file 64 KB at a time, scrambles the block with the archive key and
// writes it after the last to OUT: what a packer cannot do with less.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <vector>

#include "core/pff.h"

int main(int argc, char** argv)
{
    if (argc < 2) {
        fprintf(stderr, "usage: xorloop OUT FILE...\n");
        return 2;
    }
    int out = open(argv[1], O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (out < 0) return 1;
    std::vector<uint8_t> block(65536);
    for (int i = 2; i < argc; i++) {
        int in = open(argv[i], O_RDONLY | O_CLOEXEC);
        if (in < 0) return 1;
        ssize_t n;
        while ((n = read(in, block.data(), block.size())) > 0) {
            pff_Scramble(block.data(), (size_t)n, PFF_SCRAMBLE_KEY);
            if (write(out, block.data(), (size_t)n) != n) return 1;
        }
        close(in);
        if (n < 0) return 1;
    }
    return close(out) == 0 ? 0 : 1;
}
