/*
 * Parses one whole message from memory with GMime and writes the object tree into a second memory
 * stream. The format options live for one call, so they add to its cost.
 */
#include "gmimemessage.h"

#include <gmime/gmime.h>

size_t gmime_harness_message(const char *data, size_t size)
{
    GMimeStream *stream = g_mime_stream_mem_new_with_buffer(data, size);
    GMimeParser *parser = g_mime_parser_new_with_stream(stream);
    GMimeMessage *message = g_mime_parser_construct_message(parser, NULL);
    size_t written = 0;
    if (message != NULL)
    {
        GMimeFormatOptions *format = g_mime_format_options_new();
        g_mime_format_options_set_newline_format(format, GMIME_NEWLINE_FORMAT_DOS);
        GMimeStream *out = g_mime_stream_mem_new();
        ssize_t count = g_mime_object_write_to_stream(GMIME_OBJECT(message), format, out);
        /* A failed write returns -1, which the bare cast would turn into a huge size. */
        written = count > 0 ? (size_t)count : 0;
        g_object_unref(out);
        g_mime_format_options_free(format);
        g_object_unref(message);
    }
    g_object_unref(parser);
    g_object_unref(stream);
    return written;
}
