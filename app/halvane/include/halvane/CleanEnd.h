#pragma once

// The end of a run that the program takes itself outside its shut-down: the window system's
// library ends the process through exit() when its display goes away, and that run still ended
// cleanly. Any other exit() that skips the shut-down (a library giving up on an error) is, for
// the next start, a crash; so are an abort and a fatal signal, which run no exit handlers.
#include <QString>

#include <functional>

namespace clean_end {

// From now until Disarm, an exit() that follows a lost display runs `record` first, on a
// thread of its own (exit() has already destroyed the exiting thread's thread-locals, and it
// may be any thread of the window system's). Registers the exit handler once a process.
void Arm(std::function<void()> record);
// The shut-down has run (or start-up failed): exit() records nothing.
void Disarm();

// Whether a message of the window system's library says that its display went away, after
// which the library ends the process.
bool IsDisplayLossMessage(const QString& text);
// Watches the messages of Qt and its plug-ins for the display's loss; every message still goes
// to the handler installed before. Once a process.
void WatchForDisplayLoss();

// What the exit handler does: `record` when armed and the display is lost; then disarmed.
void RunAtExit();

} // namespace clean_end
