// File channels #1 to #255 (#0 is the console).
#pragma once

#include <cstdint>

struct Channel;

Channel* channel_for_file_op(int32_t number);
int channel_has_more_data(Channel* channel);
