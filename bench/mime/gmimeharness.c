/*
 * Parses one header block from memory with GMime and prints its header list back with CR LF,
 * handing out only the length. gmime_harness_init() has to run first: it starts the library and
 * builds the format options that later calls share.
 */
#include "gmimeharness.h"

#include <gmime/gmime.h>
#include <string.h>

static GMimeFormatOptions *format;

void gmime_harness_init(void)
{
    g_mime_init();
    format = g_mime_format_options_new();
    g_mime_format_options_set_newline_format(format, GMIME_NEWLINE_FORMAT_DOS);
}

size_t gmime_harness_header(const char *data, size_t size)
{
    GMimeStream *stream = g_mime_stream_mem_new_with_buffer(data, size);
    GMimeParser *parser = g_mime_parser_new_with_stream(stream);
    GMimeMessage *message = g_mime_parser_construct_message(parser, NULL);
    size_t written = 0;
    if (message != NULL)
    {
        char *text = g_mime_header_list_to_string(g_mime_object_get_header_list(GMIME_OBJECT(message)), format);
        written = strlen(text);
        g_free(text);
        g_object_unref(message);
    }
    g_object_unref(parser);
    g_object_unref(stream);
    return written;
}
