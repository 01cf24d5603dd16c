// The two print entry points: the printer address picks the transport (socket, IPP, a
// PDF file or a Windows printer) and every job is built whole in memory first.
#include <cstring>

#include "devices/pdf.h"
#include "devices/prn.h"
#include "devices/prn_internal.h"

static int starts_with(const char* text, const char* prefix)
{
    return strncmp(text, prefix, strlen(prefix)) == 0;
}

static int refuse_unknown_address(const char* address)
{
    prn_set_error("PRINTER %s: not known - use a printer name, \"\" (the default), "
                  "socket://address, ipp://address or file:name.pdf",
                  address);
    return -1;
}

// A PDF that could not be built leaves no file behind, not even an empty one.
static int write_pdf(const char* address, PrintBuffer* document, int built)
{
    int result = built < 0 ? -1 : prn_write_file(address, document);
    // The buffer is released on success and on failure alike, so a caller must not use the
    // document after write_pdf returns.
    prn_buffer_free(document);
    return result;
}

int prn_send_text_job(const char* address, const char* bytes, size_t length)
{
    // Cleared before anything can fail, so text left by an earlier job is not taken for this job's
    // error.
    g_prn_error[0] = '\0';
    if (!address)
        address = "";
    if (!bytes)
        bytes = "";
    if (starts_with(address, "socket://"))
        return prn_socket_text_job(address, bytes, length);
    if (starts_with(address, "ipp://"))
        return ipp_print_job(address, bytes, length, nullptr, 0, 0, 0);
    if (starts_with(address, "file:")) {
        PrintBuffer document;
        int built = pdf_text_job(bytes, length, &document);
        return write_pdf(address, &document, built);
    }
    if (strstr(address, "://"))
        return refuse_unknown_address(address);
    return prn_winspool_text_job(address, bytes, length);
}

static int socket_picture_job(const char* address, const uint32_t* pixels, int width,
                              int height, int fit)
{
    SocketAddress target;
    // The address is parsed before the picture is converted, so a wrong one fails without that
    // work. No buffer exists yet, so returning directly leaks nothing.
    if (prn_parse_socket_address(address, &target) < 0)
        return -1;
    PrintBuffer job;
    int result = prn_raster_picture_job(pixels, width, height, fit, 2, &job);
    if (result >= 0)
        result = prn_socket_send(target.host, target.port, &job);
    prn_buffer_free(&job);
    return result;
}

int prn_print_picture(const char* address, const uint32_t* pixels, int width, int height, int fit)
{
    g_prn_error[0] = '\0';
    if (!address)
        address = "";
    // Checked ahead of every transport: draw_picture divides by width and height, and
    // picture_on_white reads the pixels without a null test.
    if (width < 1 || height < 1 || !pixels) {
        prn_set_error("PRINTIMAGE: the picture is empty");
        return -1;
    }
    if (starts_with(address, "ipp://"))
        return ipp_print_job(address, nullptr, 0, pixels, width, height, fit);
    if (starts_with(address, "file:")) {
        PrintBuffer document;
        pdf_picture_job(pixels, width, height, fit, &document);
        // pdf_picture_job's call yields no status here, so 0 is passed as the build result and
        // write_pdf goes straight to writing.
        return write_pdf(address, &document, 0);
    }
    if (starts_with(address, "socket://"))
        return socket_picture_job(address, pixels, width, height, fit);
    if (strstr(address, "://"))
        return refuse_unknown_address(address);
    return prn_winspool_picture_job(address, pixels, width, height, fit);
}
