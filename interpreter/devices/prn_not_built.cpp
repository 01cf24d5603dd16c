// Raster pictures for socket printers and the IPP client are not in this interpreter
// yet: their jobs fail with a message saying so, never silently.
#include "devices/prn_internal.h"

int prn_raster_picture_job(const uint32_t*, int, int, int, int, PrintBuffer*)
{
    prn_set_error("pictures on socket:// printers are not built into this interpreter yet");
    return -1;
}

int ipp_print_job(const char*, const char*, size_t, const uint32_t*, int, int, int)
{
    prn_set_error("ipp:// printers are not built into this interpreter yet");
    return -1;
}
