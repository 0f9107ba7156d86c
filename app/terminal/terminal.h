// The terminal behind the game, through ncurses: raw keys, mouse clicks, and whole frames.
//
// The terminal is given back as it was on every way out: close(), the destructor, Ctrl-C, Ctrl-\,
// SIGTERM and SIGHUP (which end the session through stopRequested()), the terminal going away
// (hungUp()), and a crash (SIGSEGV, SIGABRT, SIGBUS,
// SIGFPE, SIGILL), after which the signal goes on to kill the process as it would have.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "app/terminal/controls.h"
#include "app/terminal/screen.h"

namespace hush {

class Terminal {
 public:
  Terminal() = default;
  ~Terminal() { close(); }
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  // Both standard input and output are terminals.
  static bool available();
  // Takes the terminal over; false with the reason when it cannot.
  bool open(std::string* error);
  // Draws to `out` as a terminal of this size and type would be drawn to, reading keys from `in`,
  // without touching signals: for measuring what presenting a frame costs.
  bool openOn(FILE* out, FILE* in, const char* type, int width, int height, std::string* error);
  void close();
  bool isOpen() const { return open_; }

  int width() const;
  int height() const;

  // Waits up to `timeoutMs` for input, then returns everything that has arrived.
  std::vector<KeyEvent> read(int timeoutMs);
  // Shows a frame: only the cells that changed since the last one are sent.
  void present(const Screen& screen);

  // The signal that asked the session to end (SIGINT, SIGTERM, SIGHUP, SIGQUIT), or 0.
  static int stopRequested();
  // The terminal has gone away: a hang-up, the end of its input or a read error (EIO).
  bool hungUp() const { return hungUp_; }

 private:
  void setUp();
  bool inputEnded();

  bool open_ = false;
  void* screen_ = nullptr;  // the ncurses screen of openOn
  Screen shown_;
  bool full_ = true;  // the next frame redraws every cell
  bool hungUp_ = false;
};

}  // namespace hush
