// An Xvfb server of a test's own, for walks that need a real X display, and
// the game-run fixture that draws on it.
#pragma once
#include <sys/types.h>

#include <string>

#include "support/gamerun.h"

class Xvfb
{
public:
    ~Xvfb() { Stop(); }
    // Starts "/usr/bin/Xvfb" with one screen of width x height x 24 and GLX;
    // the display number it chose once it takes connections (waited for up
    // to a minute, three tries), or -1 when it is not installed or did not
    // start.
    int Start(int width, int height);
    void Stop();

private:
    int StartOnce(int width, int height);
    pid_t pid_ = -1;
};

// A game run on a display of the test's own: StartDisplay starts Xvfb at
// width x height and points the next child at it (SDL's x11 driver,
// DISPLAY); false when Xvfb is missing or did not start, and the test then
// fails. TearDown stops the server and puts back the driver, the display,
// the recording device and the step hook.
class XvfbGameRunTest : public GameRunTest
{
protected:
    Xvfb xvfb;
    bool StartDisplay(int width, int height);
    void TearDown() override;

private:
    std::string oldDriver_, oldDisplay_;
    bool hadDriver_ = false, hadDisplay_ = false;
};
