// The window and its OpenGL 3.3 context, and SDL with its text library for as long as they live.
#pragma once

#include <SDL2/SDL.h>

#include <string>
#include <vector>

namespace hush {

class Display {
 public:
  Display() = default;
  Display(const Display&) = delete;
  Display& operator=(const Display&) = delete;
  ~Display();

  // False with the reason: no display (naming DISPLAY and the terminal game), no OpenGL 3.3
  // (naming what there is), no text library.
  bool open(int width, int height, bool fullscreen, bool vsync, std::string* error);

  SDL_Window* window() const { return window_; }
  void drawableSize(int* w, int* h) const { SDL_GL_GetDrawableSize(window_, w, h); }
  // Window coordinates (mouse) to drawable pixels, for screens that scale.
  float pixelScale() const;
  std::vector<SDL_GameController*>& controllers() { return controllers_; }

 private:
  // What the machine has instead of OpenGL 3.3, from a context of any version.
  std::string foundOpenGL();

  bool sdl_ = false, ttf_ = false;
  SDL_Window* window_ = nullptr;
  SDL_GLContext gl_ = nullptr;
  std::vector<SDL_GameController*> controllers_;
};

}  // namespace hush
