#pragma once
// The GL the renderer draws with, in the browser: WebGL 2 is OpenGL ES 3.0, reached without a loader.
#include <GLES3/gl3.h>
