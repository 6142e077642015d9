/*
 * Turns GLSL text into a linked GL program. The two stages are compiled in turn and then linked; a
 * step that fails puts the driver's log in `err`, deletes the objects made so far and ends the
 * build with 0. A GL context must be current.
 */
#include "platform/render/shaders.h"

#include <vector>

namespace ht::render {

namespace {

// The driver's message for a shader or a program that failed.
template <class GetIv, class GetLog>
std::string infoLog(GLuint object, GetIv getIv, GetLog getLog) {
  GLint len = 0;
  getIv(object, GL_INFO_LOG_LENGTH, &len);
  // The reported length counts the closing zero; with no log it is 0, and the one-byte buffer
  // reads as an empty string.
  std::vector<char> log(static_cast<std::size_t>(len > 0 ? len : 1), '\0');
  getLog(object, static_cast<GLsizei>(log.size()), nullptr, log.data());
  return log.data();
}

GLuint compile(GLenum stage, bool gles, const std::string& body, const std::string& what, std::string& err) {
  GLuint s = gl::glCreateShader(stage);
  // GLSL wants the version line first, so it precedes the body as its own string.
  const char* parts[] = {gl::versionLine(gles), body.c_str()};
  gl::glShaderSource(s, 2, parts, nullptr);
  gl::glCompileShader(s);
  GLint ok = 0;
  gl::glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    err = what + " does not compile: " + infoLog(s, gl::glGetShaderiv, gl::glGetShaderInfoLog);
    gl::glDeleteShader(s);
    return 0;
  }
  return s;
}

}  // namespace

GLuint buildProgram(bool gles, const std::string& name, const std::string& vertex, const std::string& fragment,
                    std::string& err) {
  GLuint vs = compile(GL_VERTEX_SHADER, gles, vertex, "the " + name + " vertex shader", err);
  if (!vs) return 0;
  GLuint fs = compile(GL_FRAGMENT_SHADER, gles, fragment, "the " + name + " fragment shader", err);
  if (!fs) {
    gl::glDeleteShader(vs);
    return 0;
  }
  GLuint p = gl::glCreateProgram();
  gl::glAttachShader(p, vs);
  gl::glAttachShader(p, fs);
  gl::glLinkProgram(p);
  // Attached shaders are only flagged for deletion here; GL frees them along with the program.
  gl::glDeleteShader(vs);
  gl::glDeleteShader(fs);
  GLint ok = 0;
  gl::glGetProgramiv(p, GL_LINK_STATUS, &ok);
  if (!ok) {
    err = "the " + name + " shaders do not link: " + infoLog(p, gl::glGetProgramiv, gl::glGetProgramInfoLog);
    gl::glDeleteProgram(p);
    return 0;
  }
  return p;
}

}  // namespace ht::render
