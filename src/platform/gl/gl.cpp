/*
 * Fills the OpenGL function pointers from the current context and records whether all were found.
 */
#include "platform/gl/gl.h"

#include <SDL.h>

namespace ht::gl {

namespace {
bool gLoaded = false;
}

bool load(std::string& err) {
  // Cleared first, so a failed reload leaves loaded() false.
  gLoaded = false;
#define HT_GL_LOAD(type, name)                                                   \
  name = reinterpret_cast<type>(SDL_GL_GetProcAddress(#name));                  \
  if (!name) {                                                                   \
    err = "the OpenGL context has no " #name;                                    \
    return false;                                                                \
  }
  HT_GL_FUNCTIONS(HT_GL_LOAD)
#undef HT_GL_LOAD
  gLoaded = true;
  return true;
}

bool loaded() { return gLoaded; }

// The newline matters: a #version directive must have its line to itself.
const char* versionLine(bool gles) { return gles ? "#version 300 es\n" : "#version 330 core\n"; }

}  // namespace ht::gl
