// Print jobs. The printer transports are not part of this interpreter yet: every job
// fails with a message saying so, never silently.
#include "devices/prn.h"

static const char* const PRN_NOT_BUILT =
    "printing is not built into this interpreter yet";

int prn_send_text_job(const char*, const char*, size_t)
{
    return -1;
}

int prn_print_picture(const char*, const uint32_t*, int, int, int)
{
    return -1;
}

const char* prn_last_error()
{
    return PRN_NOT_BUILT;
}
