// The message-box helper's entry: the game starts it to show one box.
#include "platform/platform.h"

int main(int argc, char** argv)
{
    return plat_RunBoxHelper(argc, argv);
}
