#include "app/terminal/terminal.h"

#include <curses.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

namespace hush {

namespace {
volatile sig_atomic_t gStop = 0;
volatile sig_atomic_t gActive = 0;
struct termios gSaved;
bool gHaveSaved = false;

// What endwin() would undo, written straight to the terminal: a crash handler may not call into
// ncurses, but write() and tcsetattr() are safe there.
void emergencyRestore() {
  if (!gActive) return;
  gActive = 0;
  static const char kReset[] = "\033[?1000l\033[?1002l\033[?1006l\033[0m\033[?25h\033[?1049l\r\n";
  ssize_t ignored = write(STDOUT_FILENO, kReset, sizeof kReset - 1);
  (void)ignored;
  if (gHaveSaved) tcsetattr(STDIN_FILENO, TCSANOW, &gSaved);
}

void onStop(int sig) { gStop = sig; }

void onCrash(int sig) {
  emergencyRestore();
  signal(sig, SIG_DFL);
  raise(sig);
}

attr_t gAttr[static_cast<int>(Style::Count)];

void setUpColours() {
  bool colour = has_colors() && start_color() == OK;
  if (colour) use_default_colors();
  struct Entry {
    Style style;
    short fg, bg;
    attr_t extra;
  };
  const Entry entries[] = {
      {Style::Plain, -1, -1, 0},
      {Style::Dim, COLOR_WHITE, -1, A_DIM},
      {Style::Floor, COLOR_WHITE, -1, A_DIM},
      {Style::Wall, COLOR_WHITE, -1, A_BOLD},
      {Style::Furniture, COLOR_YELLOW, -1, 0},
      {Style::DoorShut, COLOR_YELLOW, -1, A_BOLD},
      {Style::DoorOpen, COLOR_GREEN, -1, A_BOLD},
      {Style::Doorway, COLOR_GREEN, -1, 0},
      {Style::Player, COLOR_CYAN, -1, A_BOLD},
      {Style::Neighbour, COLOR_RED, -1, A_BOLD},
      {Style::Destination, COLOR_BLUE, -1, A_BOLD},  // the hint's "blue circle"
      {Style::Hiding, COLOR_MAGENTA, -1, A_BOLD},
      {Style::Panel, COLOR_WHITE, COLOR_BLUE, 0},
      {Style::PanelTitle, COLOR_WHITE, COLOR_BLUE, A_BOLD},
      {Style::Button, COLOR_BLACK, COLOR_WHITE, 0},
      {Style::ButtonFocus, COLOR_BLACK, COLOR_YELLOW, A_BOLD},
      {Style::ButtonLocked, COLOR_WHITE, COLOR_BLUE, A_DIM},
      {Style::Status, COLOR_BLACK, COLOR_CYAN, 0},
      {Style::Help, COLOR_WHITE, -1, A_DIM},
      {Style::Debug, COLOR_MAGENTA, -1, 0},
      {Style::DebugHot, COLOR_RED, -1, A_BOLD},
      {Style::Blood, COLOR_WHITE, COLOR_RED, A_BOLD},
  };
  short pair = 1;
  for (const Entry& e : entries) {
    attr_t a = e.extra;
    if (colour && pair < COLOR_PAIRS) {
      init_pair(pair, e.fg, e.bg);
      a |= COLOR_PAIR(pair);
      ++pair;
    } else if (e.style == Style::Panel || e.style == Style::Button || e.style == Style::Status ||
               e.style == Style::Blood) {
      a |= A_REVERSE;
    } else if (e.style == Style::ButtonFocus) {
      a |= A_REVERSE | A_BOLD;
    }
    gAttr[static_cast<int>(e.style)] = a;
  }
}
}  // namespace

bool Terminal::available() { return isatty(STDIN_FILENO) && isatty(STDOUT_FILENO); }

int Terminal::stopRequested() { return gStop; }

// A read of nothing from a readable descriptor: at its end (0 bytes) or broken (EIO). Bytes that
// did arrive are handed back to ncurses.
bool Terminal::inputEnded() {
  unsigned char c;
  // Without waiting: ncurses may already hold what made the descriptor readable.
  int flags = fcntl(STDIN_FILENO, F_GETFL);
  if (flags >= 0) fcntl(STDIN_FILENO, F_SETFL, flags | O_NONBLOCK);
  ssize_t n = ::read(STDIN_FILENO, &c, 1);
  int err = errno;
  if (flags >= 0) fcntl(STDIN_FILENO, F_SETFL, flags);
  errno = err;
  if (n == 1) {
    ungetch(c);
    return false;
  }
  return n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR);
}

bool Terminal::open(std::string* error) {
  if (open_) return true;
  if (!available()) {
    *error = "not a terminal";
    return false;
  }
  gHaveSaved = tcgetattr(STDIN_FILENO, &gSaved) == 0;
  // Ours before ncurses starts, so that it leaves them alone (it keeps SIGWINCH for resizes).
  struct sigaction stop {};
  stop.sa_handler = onStop;
  sigemptyset(&stop.sa_mask);
  // Ctrl-\ ends the session as Ctrl-C does: its default would leave the terminal raw and the
  // recording unfinished.
  for (int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaction(s, &stop, nullptr);
  struct sigaction crash {};
  crash.sa_handler = onCrash;
  sigemptyset(&crash.sa_mask);
  for (int s : {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL}) sigaction(s, &crash, nullptr);

  setenv("ESCDELAY", "25", 0);  // Escape is the back key: do not wait a second for more bytes
  if (!initscr()) {
    *error = "cannot start the terminal screen";
    return false;
  }
  gActive = 1;
  open_ = true;
  setUp();
  return true;
}

bool Terminal::openOn(FILE* out, FILE* in, const char* type, int width, int height, std::string* error) {
  if (open_) return true;
  setenv("LINES", std::to_string(height).c_str(), 1);
  setenv("COLUMNS", std::to_string(width).c_str(), 1);
  SCREEN* s = newterm(type, out, in);
  if (!s) {
    *error = std::string("no terminal description for ") + type;
    return false;
  }
  set_term(s);
  screen_ = s;
  open_ = true;
  setUp();
  return true;
}

void Terminal::setUp() {
  cbreak();
  noecho();
  nonl();
  keypad(stdscr, TRUE);
  nodelay(stdscr, TRUE);
  curs_set(0);
  mousemask(BUTTON1_CLICKED | BUTTON1_PRESSED, nullptr);
  mouseinterval(0);
  setUpColours();
  full_ = true;
}

void Terminal::close() {
  if (!open_) return;
  open_ = false;
  endwin();
  if (screen_) {
    delscreen(static_cast<SCREEN*>(screen_));
    screen_ = nullptr;
    return;
  }
  gActive = 0;
  if (gHaveSaved) tcsetattr(STDIN_FILENO, TCSANOW, &gSaved);
  // The stop signals keep their handler (it only notes the signal) until the process ends: a
  // closing terminal sends its hang-up again while the session built on it saves the player's
  // progress, and the default would kill the game in the middle of writing it.
  for (int s : {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL}) signal(s, SIG_DFL);
}

int Terminal::width() const { return open_ ? COLS : 0; }
int Terminal::height() const { return open_ ? LINES : 0; }

std::vector<KeyEvent> Terminal::read(int timeoutMs) {
  std::vector<KeyEvent> out;
  if (!open_) return out;
  pollfd p{STDIN_FILENO, POLLIN, 0};
  int ready = poll(&p, 1, std::max(timeoutMs, 0));
  // The terminal has gone away (its window closed, the connection dropped) without a SIGHUP
  // reaching us, as when the game runs in another session: end as a hang-up does, or it would
  // draw to a dead terminal for ever.
  if (ready > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL))) hungUp_ = true;
  bool readable = ready > 0 && (p.revents & POLLIN);
  int got = 0;
  for (int guard = 0; guard < 256; ++guard) {
    int c = getch();
    if (c == ERR) {
      // Readable yet nothing read: the input is at its end (EOF or EIO), unless ncurses took
      // bytes that make no key yet.
      if (readable && got == 0 && inputEnded()) hungUp_ = true;
      break;
    }
    ++got;
    KeyEvent e;
    switch (c) {
      case KEY_UP:
        e.kind = KeyEvent::Up;
        break;
      case KEY_DOWN:
        e.kind = KeyEvent::Down;
        break;
      case KEY_LEFT:
        e.kind = KeyEvent::Left;
        break;
      case KEY_RIGHT:
        e.kind = KeyEvent::Right;
        break;
      case KEY_ENTER:
      case '\n':
      case '\r':
        e.kind = KeyEvent::Enter;
        break;
      case '\t':
        e.kind = KeyEvent::Tab;
        break;
      case KEY_BTAB:
        e.kind = KeyEvent::BackTab;
        break;
      case 27:
        e.kind = KeyEvent::Escape;
        break;
      case 3:
        e.kind = KeyEvent::Interrupt;
        break;
      case KEY_F(1):
        e.kind = KeyEvent::Help;
        break;
      case KEY_RESIZE:
        e.kind = KeyEvent::Resize;
        full_ = true;
        break;
      case KEY_MOUSE: {
        MEVENT m;
        if (getmouse(&m) != OK || !(m.bstate & (BUTTON1_CLICKED | BUTTON1_PRESSED))) continue;
        e.kind = KeyEvent::Click;
        e.x = m.x;
        e.y = m.y;
        break;
      }
      default:
        if (c < 0 || c > 255) continue;
        e.kind = KeyEvent::Char;
        e.ch = c;
    }
    out.push_back(e);
  }
  return out;
}

void Terminal::present(const Screen& screen) {
  if (!open_) return;
  if (shown_.width() != screen.width() || shown_.height() != screen.height()) {
    shown_.resize(screen.width(), screen.height());
    full_ = true;
  }
  if (full_) clearok(stdscr, TRUE);
  int w = std::min(screen.width(), COLS), h = std::min(screen.height(), LINES);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const Cell& c = screen.at(x, y);
      if (!full_ && shown_.at(x, y) == c) continue;
      shown_.at(x, y) = c;
      // The bottom-right cell cannot take a character without scrolling on some terminals.
      if (y == LINES - 1 && x == COLS - 1) continue;
      mvaddch(y, x, static_cast<chtype>(static_cast<unsigned char>(c.ch)) | gAttr[static_cast<int>(c.style)]);
    }
  full_ = false;
  refresh();
}

}  // namespace hush
