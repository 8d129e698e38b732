/*
 * Clears the cover flag and walks the device's start sequence, which stops at its first check
 * because the three library entries answer 0.
 */
#include "core/kbdevice.h"

int32_t KbDeviceCover;

int kbdev_InitDll(KbDeviceCallback0 first, KbDeviceNotify second, KbDeviceCallback0 third)
{
    return 0; // no device library
}

int kbdev_RegisterClient(int32_t mode)
{
    return 0;
}

int kbdev_GetActiveCover()
{
    return 0;
}

static int AnswerTrue()
{
    return 1;
}

static int Notify(uint8_t a, uint8_t b, uint8_t c)
{
    // Other notifications leave the flag unchanged; only kbdev_Start clears it.
    if (a == 1 && b == 14 && c == 1) KbDeviceCover = 1;
    return kbdev_RegisterClient(0);
}

void kbdev_Start()
{
    KbDeviceCover = 0;
    if (!kbdev_InitDll(AnswerTrue, Notify, AnswerTrue)) return;
    if (!kbdev_RegisterClient(1)) return;
    if (!kbdev_GetActiveCover()) kbdev_RegisterClient(0);
}
