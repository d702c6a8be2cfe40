// The installed video window.
#include "winapi/video_surface.h"

namespace plat {

namespace {
VideoSurface* g_surface = nullptr;
}

void SetVideoSurface(VideoSurface* surface) { g_surface = surface; }
VideoSurface* CurrentVideoSurface() { return g_surface; }

}  // namespace plat
