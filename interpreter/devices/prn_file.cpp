// The file: printer: the finished document is written under the name after "file:",
// created or replaced, in binary mode.
#include <cstdio>

#include "devices/prn_internal.h"
#include "platform/sys.h"

int prn_write_file(const char* address, const PrintBuffer* job)
{
    const char* name = address + 5;  // after "file:"
    if (!*name) {
        prn_set_error("PRINTER file: needs a file name, e.g. file:report.pdf");
        return -1;
    }
    FILE* file = sys_fopen(name, "wb");
    if (!file) {
        prn_set_error("PRINTER %s: cannot write the file", address);
        return -1;
    }
    size_t written = job->length ? fwrite(job->data, 1, job->length, file) : 0;
    int closed = fclose(file);
    if (written != job->length || closed != 0) {
        prn_set_error("PRINTER %s: the disk is full?", address);
        return -1;
    }
    return 0;
}
