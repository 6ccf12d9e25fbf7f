// Tests: reading the program's PNG screenshots back.
#pragma once
#include <png.h>

#include <cstdio>
#include <string>
#include <vector>

struct PNG_IMAGE_RGB {
    int w = 0, h = 0;
    std::vector<unsigned char> rgb;
    // Colour of pixel (x, y) as 0xRRGGBB.
    unsigned at(int x, int y) const {
        const unsigned char *p = &rgb[(static_cast<size_t>(y) * w + x) * 3];
        return (unsigned(p[0]) << 16) | (unsigned(p[1]) << 8) | p[2];
    }
};

inline bool PNG_LOAD(const std::string &path, PNG_IMAGE_RGB &img) {
    png_image im{};
    im.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&im, path.c_str())) return false;
    im.format = PNG_FORMAT_RGB;
    img.w = static_cast<int>(im.width);
    img.h = static_cast<int>(im.height);
    img.rgb.resize(PNG_IMAGE_SIZE(im));
    bool ok = png_image_finish_read(&im, nullptr, img.rgb.data(), 0, nullptr) != 0;
    png_image_free(&im);
    return ok;
}
