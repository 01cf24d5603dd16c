// The native build has no Windows spooler: a printer name ends the job with a message
// that names the printers this build does have, and the printer list is empty.
#ifndef _WIN32

#include "devices/prn.h"
#include "devices/prn_internal.h"

static int no_windows_printers(const char* name)
{
    prn_set_error("Printer %s: Windows printers exist only in the Windows build - use "
                  "socket://address, ipp://address or file:name.pdf",
                  *name ? name : "(default)");
    return -1;
}

int prn_winspool_text_job(const char* name, const char*, size_t)
{
    return no_windows_printers(name);
}

int prn_winspool_picture_job(const char* name, const uint32_t*, int, int, int)
{
    return no_windows_printers(name);
}

int prn_list_printers(char*** names)
{
    *names = nullptr;
    return 0;
}

#endif
