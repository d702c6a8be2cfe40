// What tests and benchmarks ask of the libmpv device's engine directly: commands,
// properties, the picture on screen. Only tests/ and bench/ include this header, so
// the programs carry none of it.
#pragma once

#include <mpv/client.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "mpv/mpv_device.h"

namespace playback {

struct MpvDeviceProbe {
  // Runs an mpv command directly, e.g. {"quit"} or {"screenshot-to-file", path,
  // "subtitles"}.
  static void Command(MpvDevice& device, const std::vector<std::string>& words) {
    mpv_handle* mpv = device.mpv_;
    if (!mpv) return;
    std::vector<const char*> argv;
    for (const std::string& w : words) argv.push_back(w.c_str());
    argv.push_back(nullptr);
    mpv_command(mpv, argv.data());
  }

  // The picture on screen with its subtitles, as mpv's screenshot of the video gives
  // it: 4 bytes a pixel (blue, green, red, unused); false when there is no picture.
  static bool Screenshot(MpvDevice& device, std::vector<unsigned char>* pixels, int* width, int* height) {
    mpv_handle* mpv = device.mpv_;
    if (!mpv) return false;
    const char* argv[] = {"screenshot-raw", "subtitles", nullptr};
    mpv_node result;
    if (mpv_command_ret(mpv, argv, &result) < 0) return false;
    std::int64_t w = 0, h = 0, stride = 0;
    const mpv_byte_array* data = nullptr;
    if (result.format == MPV_FORMAT_NODE_MAP) {
      for (int i = 0; i < result.u.list->num; ++i) {
        const char* key = result.u.list->keys[i];
        const mpv_node& v = result.u.list->values[i];
        if (v.format == MPV_FORMAT_INT64 && std::strcmp(key, "w") == 0) w = v.u.int64;
        if (v.format == MPV_FORMAT_INT64 && std::strcmp(key, "h") == 0) h = v.u.int64;
        if (v.format == MPV_FORMAT_INT64 && std::strcmp(key, "stride") == 0) stride = v.u.int64;
        if (v.format == MPV_FORMAT_BYTE_ARRAY && std::strcmp(key, "data") == 0) data = v.u.ba;
      }
    }
    bool ok = data && w > 0 && h > 0 && stride >= w * 4 && data->size >= static_cast<std::size_t>(stride * h);
    if (ok) {
      pixels->resize(static_cast<std::size_t>(w * h * 4));
      for (std::int64_t y = 0; y < h; ++y) {
        std::memcpy(pixels->data() + y * w * 4, static_cast<const unsigned char*>(data->data) + y * stride,
                    static_cast<std::size_t>(w * 4));
      }
      *width = static_cast<int>(w);
      *height = static_cast<int>(h);
    }
    mpv_free_node_contents(&result);
    return ok;
  }

  // An mpv property as text ("" when there is none).
  static std::string Property(MpvDevice& device, const char* name) {
    mpv_handle* mpv = device.mpv_;
    if (!mpv) return "";
    char* value = mpv_get_property_string(mpv, name);
    std::string text = value ? value : "";
    mpv_free(value);
    return text;
  }
};

}  // namespace playback
