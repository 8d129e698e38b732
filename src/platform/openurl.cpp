// Hands an address to the system's web browser: see platform.h.
#include <spawn.h>
#include <sys/wait.h>

#include <cstring>
#include <thread>

#include "platform/platform.h"

extern char** environ;

int plat_OpenUrl(const char* url)
{
    const size_t n = url ? strlen(url) : 0;
    if (n == 0 || n > PLAT_URL_MAX) return -1;
    // An argument vector, no shell: nothing in the address is ever read as a
    // command, and an address starting with '-' could not be taken for an
    // option of the opener.
    if (url[0] == '-') return -1;
    char program[] = PLAT_URL_OPENER;
    char address[PLAT_URL_MAX + 1];
    memcpy(address, url, n + 1);
    char* argv[] = { program, address, nullptr };
    pid_t pid = -1;
    if (posix_spawnp(&pid, program, nullptr, nullptr, argv, environ) != 0) return -1;
    // The opener hands the address on and ends; its end is collected beside
    // the game so that it leaves no zombie.
    std::thread([pid] {
        int status = 0;
        waitpid(pid, &status, 0);
    }).detach();
    return 0;
}
