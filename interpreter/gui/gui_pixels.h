// Pixel arithmetic behind pictures and icons: composing an image over a solid
// background and the alpha-weighted box filter that shrinks a picture to icon size.
// Portable; the Win32 half only hands the results to the system.
#pragma once
#include <cstdint>
#include <vector>

#include "gui/image.h"

// Every pixel over back (0xRRGGBB): each channel (src x a + back x (255 - a)) / 255,
// alpha 255.
void img_flatten_on_colour(Image& image, uint32_t back);

// Pixels (0xAARRGGBB, rows top-down) of a size x size icon, or of the image's own size
// when size is 0. Empty when the image or the size is empty.
std::vector<uint32_t> gui_icon_pixels(const Image& image, int32_t size, int32_t& width,
                                      int32_t& height);
