// Printing entry points the core hands LPRINT jobs and pictures to, and the printer
// list behind PRINTERS. Each job returns 0, or -1 with its message in prn_last_error.
#pragma once

#include <cstddef>
#include <cstdint>

int prn_send_text_job(const char* address, const char* bytes, size_t length);
int prn_print_picture(const char* address, const uint32_t* pixels, int width, int height, int fit);
const char* prn_last_error();
// The Windows printers, the default one first: a heap array of heap names, both freed
// by the caller with std::free. The count, 0 when there are none.
int prn_list_printers(char*** names);
