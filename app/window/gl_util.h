// Small OpenGL helpers the window's renderers share: shader programs and their errors.
#pragma once

#include <epoxy/gl.h>

#include <string>

namespace hush {

// Compiles and links a program from vertex and fragment source; 0 with the driver's reason in
// `error` when either does not compile or the program does not link.
GLuint buildProgram(const char* vertex, const char* fragment, std::string* error);

}  // namespace hush
