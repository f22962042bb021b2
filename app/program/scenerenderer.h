// How the program's windows are drawn. Without a graphics processor the
// OpenGL path runs on Mesa's software rasteriser, which loads LLVM and
// compiles its shaders at start: tens of megabytes of memory and a later
// first frame. There Qt Quick's own software renderer draws the same
// screens for a fraction of that. A renderer named in the environment
// (QT_QUICK_BACKEND, QSG_RHI_BACKEND) is left to Qt.
#pragma once

/* Before the first window is made. */
void chooseSceneRenderer();
