/*
 * Keeps a single table of OpenGL names and expands it twice: here into one function pointer per
 * name, and in load() into the code that looks each one up. A context must be current before
 * load() runs, and load() must return true before drawing code calls through the pointers, which
 * start out null. The pointers are shared by the whole program, so one load serves every file that
 * includes this header. GL_GLES_PROTOTYPES has to be set before the first include of the GLES
 * header, which then gives the pointer types without declaring functions of the same names.
 */
#pragma once
// OpenGL entry points, loaded from the current context through SDL, so one
// binary runs on a desktop 3.3 core context and on an ES 3.0 one. Only the
// ES 3.0 subset is declared: code that compiles here runs on a phone.
#define GL_GLES_PROTOTYPES 0
#include <GLES3/gl3.h>

#include <string>

namespace ht::gl {

// Each row passes a pointer type and a function name to the macro given as X, so a new entry point
// needs just one new row to be both declared and loaded. The name must be spelled exactly as
// OpenGL spells it, because load() turns it into the text it looks up: the glGetError row asks SDL
// for "glGetError". A row also makes its function required, since a null address makes load()
// fail. Every row but the last ends in a backslash, and a // comment inside the list would swallow
// the rows after it, as lines are joined before comments are removed.
#define HT_GL_FUNCTIONS(X)                                                                              \
  X(PFNGLGETSTRINGPROC, glGetString)                                                                   \
  X(PFNGLGETERRORPROC, glGetError)                                                                     \
  X(PFNGLGETINTEGERVPROC, glGetIntegerv)                                                               \
  X(PFNGLVIEWPORTPROC, glViewport)                                                                     \
  X(PFNGLSCISSORPROC, glScissor)                                                                       \
  X(PFNGLCLEARCOLORPROC, glClearColor)                                                                 \
  X(PFNGLCLEARDEPTHFPROC, glClearDepthf)                                                               \
  X(PFNGLCLEARPROC, glClear)                                                                           \
  X(PFNGLENABLEPROC, glEnable)                                                                         \
  X(PFNGLDISABLEPROC, glDisable)                                                                       \
  X(PFNGLBLENDFUNCPROC, glBlendFunc)                                                                   \
  X(PFNGLBLENDFUNCSEPARATEPROC, glBlendFuncSeparate)                                                   \
  X(PFNGLDEPTHFUNCPROC, glDepthFunc)                                                                   \
  X(PFNGLDEPTHMASKPROC, glDepthMask)                                                                   \
  X(PFNGLCOLORMASKPROC, glColorMask)                                                                   \
  X(PFNGLCULLFACEPROC, glCullFace)                                                                     \
  X(PFNGLFRONTFACEPROC, glFrontFace)                                                                   \
  X(PFNGLPOLYGONOFFSETPROC, glPolygonOffset)                                                           \
  X(PFNGLPIXELSTOREIPROC, glPixelStorei)                                                               \
  X(PFNGLREADPIXELSPROC, glReadPixels)                                                                 \
  X(PFNGLFINISHPROC, glFinish)                                                                         \
  X(PFNGLCREATESHADERPROC, glCreateShader)                                                             \
  X(PFNGLSHADERSOURCEPROC, glShaderSource)                                                             \
  X(PFNGLCOMPILESHADERPROC, glCompileShader)                                                           \
  X(PFNGLGETSHADERIVPROC, glGetShaderiv)                                                               \
  X(PFNGLGETSHADERINFOLOGPROC, glGetShaderInfoLog)                                                     \
  X(PFNGLDELETESHADERPROC, glDeleteShader)                                                             \
  X(PFNGLCREATEPROGRAMPROC, glCreateProgram)                                                           \
  X(PFNGLATTACHSHADERPROC, glAttachShader)                                                             \
  X(PFNGLBINDATTRIBLOCATIONPROC, glBindAttribLocation)                                                 \
  X(PFNGLLINKPROGRAMPROC, glLinkProgram)                                                               \
  X(PFNGLGETPROGRAMIVPROC, glGetProgramiv)                                                             \
  X(PFNGLGETPROGRAMINFOLOGPROC, glGetProgramInfoLog)                                                   \
  X(PFNGLDELETEPROGRAMPROC, glDeleteProgram)                                                           \
  X(PFNGLUSEPROGRAMPROC, glUseProgram)                                                                 \
  X(PFNGLGETUNIFORMLOCATIONPROC, glGetUniformLocation)                                                 \
  X(PFNGLUNIFORM1IPROC, glUniform1i)                                                                   \
  X(PFNGLUNIFORM1FPROC, glUniform1f)                                                                   \
  X(PFNGLUNIFORM2FVPROC, glUniform2fv)                                                                 \
  X(PFNGLUNIFORM3FVPROC, glUniform3fv)                                                                 \
  X(PFNGLUNIFORM4FVPROC, glUniform4fv)                                                                 \
  X(PFNGLUNIFORMMATRIX4FVPROC, glUniformMatrix4fv)                                                     \
  X(PFNGLGETUNIFORMBLOCKINDEXPROC, glGetUniformBlockIndex)                                             \
  X(PFNGLUNIFORMBLOCKBINDINGPROC, glUniformBlockBinding)                                               \
  X(PFNGLBINDBUFFERBASEPROC, glBindBufferBase)                                                         \
  X(PFNGLBINDBUFFERRANGEPROC, glBindBufferRange)                                                       \
  X(PFNGLGENBUFFERSPROC, glGenBuffers)                                                                 \
  X(PFNGLDELETEBUFFERSPROC, glDeleteBuffers)                                                           \
  X(PFNGLBINDBUFFERPROC, glBindBuffer)                                                                 \
  X(PFNGLBUFFERDATAPROC, glBufferData)                                                                 \
  X(PFNGLBUFFERSUBDATAPROC, glBufferSubData)                                                           \
  X(PFNGLGENVERTEXARRAYSPROC, glGenVertexArrays)                                                       \
  X(PFNGLDELETEVERTEXARRAYSPROC, glDeleteVertexArrays)                                                 \
  X(PFNGLBINDVERTEXARRAYPROC, glBindVertexArray)                                                       \
  X(PFNGLENABLEVERTEXATTRIBARRAYPROC, glEnableVertexAttribArray)                                       \
  X(PFNGLVERTEXATTRIBPOINTERPROC, glVertexAttribPointer)                                               \
  X(PFNGLVERTEXATTRIBIPOINTERPROC, glVertexAttribIPointer)                                             \
  X(PFNGLVERTEXATTRIBDIVISORPROC, glVertexAttribDivisor)                                               \
  X(PFNGLDRAWARRAYSPROC, glDrawArrays)                                                                 \
  X(PFNGLDRAWELEMENTSPROC, glDrawElements)                                                             \
  X(PFNGLDRAWARRAYSINSTANCEDPROC, glDrawArraysInstanced)                                               \
  X(PFNGLDRAWELEMENTSINSTANCEDPROC, glDrawElementsInstanced)                                           \
  X(PFNGLGENTEXTURESPROC, glGenTextures)                                                               \
  X(PFNGLDELETETEXTURESPROC, glDeleteTextures)                                                         \
  X(PFNGLBINDTEXTUREPROC, glBindTexture)                                                               \
  X(PFNGLACTIVETEXTUREPROC, glActiveTexture)                                                           \
  X(PFNGLTEXIMAGE2DPROC, glTexImage2D)                                                                 \
  X(PFNGLTEXSUBIMAGE2DPROC, glTexSubImage2D)                                                           \
  X(PFNGLTEXPARAMETERIPROC, glTexParameteri)                                                           \
  X(PFNGLGENERATEMIPMAPPROC, glGenerateMipmap)                                                         \
  X(PFNGLGENFRAMEBUFFERSPROC, glGenFramebuffers)                                                       \
  X(PFNGLDELETEFRAMEBUFFERSPROC, glDeleteFramebuffers)                                                 \
  X(PFNGLBINDFRAMEBUFFERPROC, glBindFramebuffer)                                                       \
  X(PFNGLFRAMEBUFFERTEXTURE2DPROC, glFramebufferTexture2D)                                             \
  X(PFNGLCHECKFRAMEBUFFERSTATUSPROC, glCheckFramebufferStatus)                                         \
  X(PFNGLDRAWBUFFERSPROC, glDrawBuffers)                                                               \
  X(PFNGLREADBUFFERPROC, glReadBuffer)

// Turns the row for glClear into "inline PFNGLCLEARPROC glClear = nullptr;". The inline matters:
// it makes one variable shared by all the files that include this header, so the address load()
// stores is the one drawing code calls. Without it, each including file would define the same
// variable and linking would fail; with static, each file would keep its own copy and load() would
// fill just the one in its own file. A call looks like an ordinary OpenGL call but goes through
// the pointer, so making it while the pointer is null is undefined behaviour.
#define HT_GL_DECLARE(type, name) inline type name = nullptr;
// There is no semicolon here because each expanded row brings its own. The helper macro can be
// dropped right after this line, as the rows are already expanded, but HT_GL_FUNCTIONS must stay
// defined for load() to use. The order of the rows is also the order of loading, and load() stops
// at the first null address. If glGetIntegerv, the third row, were missing, glGetString and
// glGetError would already be set, while the pointers from glGetIntegerv's successors on would
// keep their earlier values. So a pointer that is not null does not prove that loading succeeded;
// loaded() tells that.
HT_GL_FUNCTIONS(HT_GL_DECLARE)
#undef HT_GL_DECLARE

// Loads every entry point from the current context. False, with the first
// missing name in `err`, when the context lacks one.
bool load(std::string& err);

// True once load() has succeeded for the current context.
bool loaded();

// The version line every shader starts with: "#version 300 es" on ES,
// "#version 330 core" on desktop. Shaders are written once, below that line.
const char* versionLine(bool gles);

}  // namespace ht::gl
