/* The browser's GL is WebGL 2, which is OpenGL ES 3.0: the renderer's ES 3.0 calls are these. */
#pragma once
#include <GLES3/gl3.h>
