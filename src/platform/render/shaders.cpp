#include "platform/render/shaders.h"

#include <vector>

namespace ht::render {

namespace {

GLuint compile(GLenum stage, bool gles, const std::string& body, const std::string& what, std::string& err) {
  GLuint s = gl::glCreateShader(stage);
  const char* parts[] = {gl::versionLine(gles), body.c_str()};
  gl::glShaderSource(s, 2, parts, nullptr);
  gl::glCompileShader(s);
  GLint ok = 0;
  gl::glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    GLint len = 0;
    gl::glGetShaderiv(s, GL_INFO_LOG_LENGTH, &len);
    std::vector<char> log(static_cast<std::size_t>(len > 0 ? len : 1), '\0');
    gl::glGetShaderInfoLog(s, static_cast<GLsizei>(log.size()), nullptr, log.data());
    err = what + " does not compile: " + log.data();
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
  gl::glDeleteShader(vs);
  gl::glDeleteShader(fs);
  GLint ok = 0;
  gl::glGetProgramiv(p, GL_LINK_STATUS, &ok);
  if (!ok) {
    GLint len = 0;
    gl::glGetProgramiv(p, GL_INFO_LOG_LENGTH, &len);
    std::vector<char> log(static_cast<std::size_t>(len > 0 ? len : 1), '\0');
    gl::glGetProgramInfoLog(p, static_cast<GLsizei>(log.size()), nullptr, log.data());
    err = "the " + name + " shaders do not link: " + log.data();
    gl::glDeleteProgram(p);
    return 0;
  }
  return p;
}

}  // namespace ht::render
