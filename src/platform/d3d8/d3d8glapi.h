// The OpenGL 3.3 core entry points the OpenGL device uses, loaded through SDL
// once a context is current. Only the files of the OpenGL device include this.
#pragma once
#include <GL/glcorearb.h>

// Lists each OpenGL entry point once, as a pointer type and a name without its gl prefix, and lets
// the X passed in decide what a row becomes. Here the rows become the fields of one table of
// function pointers, through which the device makes its calls. The frame capture expands the same
// list into call indices, shims and replay functions, so the order of rows is shared: its arrays
// are filled by position and read by FN_ index. The name matters too, since its prefix sorts the
// call there: ClearDepth is played again, GetError is skipped, DeleteTextures spoils the capture.
#define KVQ_GL_FUNCS(X)                                                                                   \
    X(PFNGLGETSTRINGPROC, GetString) X(PFNGLGETSTRINGIPROC, GetStringi) X(PFNGLGETINTEGERVPROC, GetIntegerv) \
    X(PFNGLGETERRORPROC, GetError) X(PFNGLGETFLOATVPROC, GetFloatv)                                       \
    X(PFNGLVIEWPORTPROC, Viewport) X(PFNGLDEPTHRANGEPROC, DepthRange) X(PFNGLCLEARCOLORPROC, ClearColor) \
    X(PFNGLCLEARDEPTHPROC, ClearDepth) X(PFNGLCLEARSTENCILPROC, ClearStencil) X(PFNGLCLEARPROC, Clear)     \
    X(PFNGLSCISSORPROC, Scissor) X(PFNGLENABLEPROC, Enable) X(PFNGLDISABLEPROC, Disable)                  \
    X(PFNGLCOLORMASKPROC, ColorMask) X(PFNGLDEPTHMASKPROC, DepthMask) X(PFNGLSTENCILMASKPROC, StencilMask) \
    X(PFNGLDEPTHFUNCPROC, DepthFunc) X(PFNGLCULLFACEPROC, CullFace) X(PFNGLFRONTFACEPROC, FrontFace)      \
    X(PFNGLBLENDFUNCSEPARATEPROC, BlendFuncSeparate) X(PFNGLBLENDEQUATIONPROC, BlendEquation)             \
    X(PFNGLSTENCILFUNCPROC, StencilFunc) X(PFNGLSTENCILOPPROC, StencilOp)                                 \
    X(PFNGLPOLYGONMODEPROC, PolygonMode) X(PFNGLPOLYGONOFFSETPROC, PolygonOffset)                         \
    X(PFNGLPROVOKINGVERTEXPROC, ProvokingVertex) X(PFNGLFLUSHPROC, Flush) X(PFNGLFINISHPROC, Finish)       \
    X(PFNGLGENFRAMEBUFFERSPROC, GenFramebuffers) X(PFNGLBINDFRAMEBUFFERPROC, BindFramebuffer)             \
    X(PFNGLDELETEFRAMEBUFFERSPROC, DeleteFramebuffers)                                                    \
    X(PFNGLFRAMEBUFFERRENDERBUFFERPROC, FramebufferRenderbuffer)                                          \
    X(PFNGLFRAMEBUFFERTEXTURE2DPROC, FramebufferTexture2D)                                                \
    X(PFNGLCHECKFRAMEBUFFERSTATUSPROC, CheckFramebufferStatus)                                            \
    X(PFNGLGENRENDERBUFFERSPROC, GenRenderbuffers) X(PFNGLBINDRENDERBUFFERPROC, BindRenderbuffer)         \
    X(PFNGLDELETERENDERBUFFERSPROC, DeleteRenderbuffers)                                                  \
    X(PFNGLRENDERBUFFERSTORAGEPROC, RenderbufferStorage)                                                  \
    X(PFNGLRENDERBUFFERSTORAGEMULTISAMPLEPROC, RenderbufferStorageMultisample)                            \
    X(PFNGLGENTEXTURESPROC, GenTextures) X(PFNGLBINDTEXTUREPROC, BindTexture)                             \
    X(PFNGLDELETETEXTURESPROC, DeleteTextures) X(PFNGLTEXIMAGE2DPROC, TexImage2D)                         \
    X(PFNGLTEXSUBIMAGE2DPROC, TexSubImage2D) X(PFNGLTEXPARAMETERIPROC, TexParameteri)                     \
    X(PFNGLTEXPARAMETERIVPROC, TexParameteriv) X(PFNGLCOMPRESSEDTEXIMAGE2DPROC, CompressedTexImage2D)     \
    X(PFNGLACTIVETEXTUREPROC, ActiveTexture) X(PFNGLBLITFRAMEBUFFERPROC, BlitFramebuffer)                 \
    X(PFNGLREADPIXELSPROC, ReadPixels) X(PFNGLPIXELSTOREIPROC, PixelStorei)                               \
    X(PFNGLGENSAMPLERSPROC, GenSamplers) X(PFNGLDELETESAMPLERSPROC, DeleteSamplers)                       \
    X(PFNGLBINDSAMPLERPROC, BindSampler) X(PFNGLSAMPLERPARAMETERIPROC, SamplerParameteri)                 \
    X(PFNGLSAMPLERPARAMETERFPROC, SamplerParameterf) X(PFNGLSAMPLERPARAMETERFVPROC, SamplerParameterfv)   \
    X(PFNGLCREATESHADERPROC, CreateShader) X(PFNGLSHADERSOURCEPROC, ShaderSource)                         \
    X(PFNGLCOMPILESHADERPROC, CompileShader) X(PFNGLGETSHADERIVPROC, GetShaderiv)                         \
    X(PFNGLGETSHADERINFOLOGPROC, GetShaderInfoLog) X(PFNGLDELETESHADERPROC, DeleteShader)                 \
    X(PFNGLCREATEPROGRAMPROC, CreateProgram) X(PFNGLATTACHSHADERPROC, AttachShader)                       \
    X(PFNGLBINDATTRIBLOCATIONPROC, BindAttribLocation)                                                    \
    X(PFNGLLINKPROGRAMPROC, LinkProgram) X(PFNGLGETPROGRAMIVPROC, GetProgramiv)                           \
    X(PFNGLGETPROGRAMINFOLOGPROC, GetProgramInfoLog) X(PFNGLDELETEPROGRAMPROC, DeleteProgram)             \
    X(PFNGLUSEPROGRAMPROC, UseProgram) X(PFNGLGETUNIFORMLOCATIONPROC, GetUniformLocation)                 \
    X(PFNGLUNIFORM1IPROC, Uniform1i) X(PFNGLUNIFORM1FPROC, Uniform1f) X(PFNGLUNIFORM2FPROC, Uniform2f)    \
    X(PFNGLUNIFORM4FPROC, Uniform4f) X(PFNGLUNIFORM4FVPROC, Uniform4fv) X(PFNGLUNIFORM1FVPROC, Uniform1fv) \
    X(PFNGLUNIFORMMATRIX4FVPROC, UniformMatrix4fv) X(PFNGLUNIFORMMATRIX3FVPROC, UniformMatrix3fv)         \
    X(PFNGLGENVERTEXARRAYSPROC, GenVertexArrays)                                                          \
    X(PFNGLBINDVERTEXARRAYPROC, BindVertexArray) X(PFNGLDELETEVERTEXARRAYSPROC, DeleteVertexArrays)       \
    X(PFNGLGENBUFFERSPROC, GenBuffers) X(PFNGLDELETEBUFFERSPROC, DeleteBuffers)                           \
    X(PFNGLBINDBUFFERPROC, BindBuffer) X(PFNGLBUFFERDATAPROC, BufferData)                                 \
    X(PFNGLBUFFERSUBDATAPROC, BufferSubData)                                                              \
    X(PFNGLVERTEXATTRIBPOINTERPROC, VertexAttribPointer) X(PFNGLVERTEXATTRIBIPOINTERPROC, VertexAttribIPointer) \
    X(PFNGLENABLEVERTEXATTRIBARRAYPROC, EnableVertexAttribArray)                                          \
    X(PFNGLDISABLEVERTEXATTRIBARRAYPROC, DisableVertexAttribArray) X(PFNGLVERTEXATTRIB4FPROC, VertexAttrib4f) \
    X(PFNGLDRAWARRAYSPROC, DrawArrays) X(PFNGLDRAWELEMENTSBASEVERTEXPROC, DrawElementsBaseVertex)

// Holds nothing but plain function pointers, so one assignment saves or restores the whole table.
// The capture relies on this: it copies gl aside, points each field at a shim, and later assigns
// the copy back. Calls must therefore go through gl at the time they are made; a pointer taken out
// of the table earlier would bypass the shims, and its calls would be absent from the replay. No
// field has an initialiser, so the table has to be filled before the first call through it.
struct GLFuncs
{
// Turns a row such as X(PFNGLCLEARPROC, Clear) into the field PFNGLCLEARPROC Clear; which is then
// called as gl.Clear(mask). The pointer type carries the full signature, so arguments are checked
// by the compiler as for a normal function, and the capture's shims deduce their argument lists
// from the same type.
#define KVQ_GL_FIELD(type, name) type name;
    // The semicolons come from the helper macro, so none follows here. A name listed twice would
    // declare the same member twice and fail to compile, and a row taken out of the list makes
    // each remaining use of that field a compile error rather than a null call at run time.
    KVQ_GL_FUNCS(KVQ_GL_FIELD)
#undef KVQ_GL_FIELD
};
// Filled by the device that made the current context (all contexts of the
// process come from the same driver, so one table serves them all).
extern GLFuncs gl;
