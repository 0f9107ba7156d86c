/*
 * Brings up SDL, a window, an OpenGL context and the text library, in that order, each needing the
 * ones before it. open() stops at the first failure with a message and leaves what it has already
 * started in the members, from which the destructor takes it down.
 */
#include "app/window/display.h"

#include <SDL2/SDL_ttf.h>
#include <epoxy/gl.h>

#include <dlfcn.h>

#include <cstdlib>

namespace hush {

Display::~Display() {
  // Teardown runs backwards: controllers and the context go before the window, and SDL itself goes
  // last because the others depend on it.
  for (SDL_GameController* c : controllers_) SDL_GameControllerClose(c);
  if (gl_) SDL_GL_DeleteContext(gl_);
  if (window_) SDL_DestroyWindow(window_);
  if (ttf_) TTF_Quit();
  if (sdl_) SDL_Quit();
}

bool Display::open(int width, int height, bool fullscreen, bool vsync, std::string* error) {
  const char* x = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  // A variable that is set but empty counts as unset.
  if ((!x || !*x) && (!wayland || !*wayland)) {
    *error =
        "no display: DISPLAY (and WAYLAND_DISPLAY) is not set; play on a terminal with `hush play`, "
        "or run under xvfb-run";
    return false;
  }
  // Only the display that is named: SDL would otherwise try others (the console's framebuffer,
  // an off-screen driver) and open a window nobody sees.
  if (!std::getenv("SDL_VIDEODRIVER"))
    SDL_SetHint(SDL_HINT_VIDEODRIVER, wayland && *wayland ? (x && *x ? "wayland,x11" : "wayland") : "x11");
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_GAMECONTROLLER) != 0) {
    *error = std::string("cannot open the display (DISPLAY=") + (x ? x : "") + "): " + SDL_GetError() +
             "; play on a terminal with `hush play`";
    return false;
  }
  sdl_ = true;
  // These must be set before the window is created, since SDL picks the window's pixel format from
  // them.
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
  Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
  if (fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  window_ = SDL_CreateWindow("Hush", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height, flags);
  if (!window_) {
    *error = std::string("cannot open a window: ") + SDL_GetError();
    return false;
  }
  gl_ = SDL_GL_CreateContext(window_);
#if defined(__SANITIZE_ADDRESS__)
  // The drivers keep a few allocations for the life of the process; kept loaded to the end, their
  // frames can be named, and so left out of the leak report (app/sanitizer_options.cpp).
  for (const char* lib : {"libGL.so.1", "libGLX_mesa.so.0", "libGLdispatch.so.0", "swrast_dri.so",
                          "/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so", "libLLVM-15.so.1"})
    dlopen(lib, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
#endif
  // epoxy needs a current context to ask for the version, so `gl_` is tested first. The version is
  // major times 10 plus minor: 3.3 reads as 33.
  if (!gl_ || epoxy_gl_version() < 33) {
    *error = "OpenGL 3.3 core is needed, found " + foundOpenGL();
    return false;
  }
  SDL_GL_SetSwapInterval(vsync ? 1 : 0);
  if (TTF_Init() != 0) {
    *error = std::string("cannot start the text library: ") + TTF_GetError();
    return false;
  }
  ttf_ = true;
  return true;
}

float Display::pixelScale() const {
  int ww = 0, wh = 0, dw = 0, dh = 0;
  SDL_GetWindowSize(window_, &ww, &wh);
  drawableSize(&dw, &dh);
  // A window 800 wide with a drawable of 1600 pixels gives 2; a width of zero gives 1 instead of
  // dividing by it.
  return ww > 0 ? static_cast<float>(dw) / static_cast<float>(ww) : 1.0f;
}

std::string Display::foundOpenGL() {
  if (gl_) {
    const auto* v = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    const auto* r = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    return std::string("OpenGL ") + (v ? v : "?") + " (" + (r ? r : "?") + ")";
  }
  // Copied now, before the SDL calls below can replace the error text.
  std::string why = SDL_GetError();
  // Dropping the 3.3 core request lets the driver offer whatever context it has, just long enough
  // to name its version in the message.
  SDL_GL_ResetAttributes();
  SDL_GLContext any = SDL_GL_CreateContext(window_);
  if (!any) return "no OpenGL context at all (" + why + ")";
  const auto* v = reinterpret_cast<const char*>(glGetString(GL_VERSION));
  const auto* r = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
  std::string found = std::string("OpenGL ") + (v ? v : "?") + " (" + (r ? r : "?") + ")";
  SDL_GL_DeleteContext(any);
  return found;
}

}  // namespace hush
