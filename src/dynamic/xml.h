#pragma once
/*
 * libxml2, opened during start-up (a namespace-level library object) and
 * initialised by the first available() or initialize(). Entry points bound on
 * first call; the types are libxml2's own (declarations only), enumerations
 * passed as int.
 * Any thread; libxml2's own rules on sharing documents apply.
 */
#include "dynamic/entrypoint.h"

#include <libxml/HTMLparser.h>
#include <libxml/encoding.h>
#include <libxml/tree.h>
#include <libxml/xmlIO.h>

#include <cstddef>

namespace Norvander::XML
{

// libxml2's own declarations of its types, so callers read nodes, attributes,
// buffers and parser contexts directly; its functions are reached only through
// the entry points below (nothing links libxml2).
using ::xmlAttr;
using ::xmlBuffer;
using ::xmlChar;
using ::xmlCharEncodingHandler;
using ::xmlDoc;
using ::xmlNode;
using ::xmlNs;
using ::xmlOutputBuffer;
using ::xmlOutputCloseCallback;
using ::xmlOutputWriteCallback;
using ::xmlParserCtxt;
using ::xmlSAXHandler;

/// The library object, built before main.
extern const Dynamic::Library library;
const Dynamic::Library &accessor();
/// Loaded; runs the parser's initialisation once.
bool available();
void initialize();
/// libxml2's deallocator, for what the library allocated (through __xmlFree, else the xmlFree variable).
void free(void *pointer);

template <Dynamic::Symbol Name, typename Sig> constexpr auto entry = &Dynamic::Required<accessor, Name, Sig>::call;

// clang-format off
inline constexpr auto xmlInitParser = entry<"xmlInitParser", void()>;
inline constexpr auto xmlCleanupParser = entry<"xmlCleanupParser", void()>;
inline constexpr auto xmlReadMemory = entry<"xmlReadMemory",
    xmlDoc *(const char *buffer, int size, const char *url, const char *encoding, int options)>;
inline constexpr auto xmlCtxtUseOptions = entry<"xmlCtxtUseOptions", int(xmlParserCtxt *, int options)>;
inline constexpr auto xmlCreatePushParserCtxt = entry<"xmlCreatePushParserCtxt",
    xmlParserCtxt *(xmlSAXHandler *, void *user, const char *chunk, int size, const char *filename)>;
inline constexpr auto xmlParseChunk = entry<"xmlParseChunk",
    int(xmlParserCtxt *, const char *chunk, int size, int terminate)>;
inline constexpr auto xmlStopParser = entry<"xmlStopParser", void(xmlParserCtxt *)>;
inline constexpr auto xmlClearParserCtxt = entry<"xmlClearParserCtxt", void(xmlParserCtxt *)>;
inline constexpr auto xmlFreeParserCtxt = entry<"xmlFreeParserCtxt", void(xmlParserCtxt *)>;
inline constexpr auto xmlSAXUserParseFile = entry<"xmlSAXUserParseFile",
    int(xmlSAXHandler *, void *user, const char *filename)>;
inline constexpr auto xmlSAXUserParseMemory = entry<"xmlSAXUserParseMemory",
    int(xmlSAXHandler *, void *user, const char *buffer, int size)>;
inline constexpr auto xmlFindCharEncodingHandler = entry<"xmlFindCharEncodingHandler",
    xmlCharEncodingHandler *(const char *name)>;
inline constexpr auto xmlParseCharEncoding = entry<"xmlParseCharEncoding", int(const char *name)>;
inline constexpr auto htmlCreateMemoryParserCtxt = entry<"htmlCreateMemoryParserCtxt",
    xmlParserCtxt *(const char *buffer, int size)>;
inline constexpr auto htmlCtxtUseOptions = entry<"htmlCtxtUseOptions", int(xmlParserCtxt *, int options)>;
inline constexpr auto htmlParseDocument = entry<"htmlParseDocument", int(xmlParserCtxt *)>;
inline constexpr auto htmlReadMemory = entry<"htmlReadMemory",
    xmlDoc *(const char *buffer, int size, const char *url, const char *encoding, int options)>;
inline constexpr auto htmlFreeParserCtxt = entry<"htmlFreeParserCtxt", void(xmlParserCtxt *)>;
inline constexpr auto htmlNewDoc = entry<"htmlNewDoc", xmlDoc *(const xmlChar *uri, const xmlChar *externalId)>;
inline constexpr auto htmlDocDumpMemoryFormat = entry<"htmlDocDumpMemoryFormat",
    void(xmlDoc *, xmlChar **memory, int *size, int format)>;
inline constexpr auto htmlDocContentDumpFormatOutput = entry<"htmlDocContentDumpFormatOutput",
    void(xmlOutputBuffer *, xmlDoc *, const char *encoding, int format)>;
inline constexpr auto htmlGetMetaEncoding = entry<"htmlGetMetaEncoding", const xmlChar *(xmlDoc *)>;
inline constexpr auto xmlNewDoc = entry<"xmlNewDoc", xmlDoc *(const xmlChar *version)>;
inline constexpr auto xmlCopyDoc = entry<"xmlCopyDoc", xmlDoc *(xmlDoc *, int recursive)>;
inline constexpr auto xmlFreeDoc = entry<"xmlFreeDoc", void(xmlDoc *)>;
inline constexpr auto xmlDocGetRootElement = entry<"xmlDocGetRootElement", xmlNode *(const xmlDoc *)>;
inline constexpr auto xmlNewDocNode = entry<"xmlNewDocNode",
    xmlNode *(xmlDoc *, xmlNs *, const xmlChar *name, const xmlChar *content)>;
inline constexpr auto xmlNewDocText = entry<"xmlNewDocText", xmlNode *(const xmlDoc *, const xmlChar *content)>;
inline constexpr auto xmlNewDocComment = entry<"xmlNewDocComment", xmlNode *(xmlDoc *, const xmlChar *content)>;
inline constexpr auto xmlNewReference = entry<"xmlNewReference", xmlNode *(const xmlDoc *, const xmlChar *name)>;
inline constexpr auto xmlAddChild = entry<"xmlAddChild", xmlNode *(xmlNode *parent, xmlNode *child)>;
inline constexpr auto xmlCopyNode = entry<"xmlCopyNode", xmlNode *(xmlNode *, int recursive)>;
inline constexpr auto xmlFreeNode = entry<"xmlFreeNode", void(xmlNode *)>;
inline constexpr auto xmlChildElementCount = entry<"xmlChildElementCount", unsigned long(xmlNode *)>;
inline constexpr auto xmlGetProp = entry<"xmlGetProp", xmlChar *(const xmlNode *, const xmlChar *name)>;
inline constexpr auto xmlHasProp = entry<"xmlHasProp", xmlAttr *(const xmlNode *, const xmlChar *name)>;
inline constexpr auto xmlSetProp = entry<"xmlSetProp",
    xmlAttr *(xmlNode *, const xmlChar *name, const xmlChar *value)>;
inline constexpr auto xmlRemoveProp = entry<"xmlRemoveProp", int(xmlAttr *)>;
inline constexpr auto xmlNodeGetContent = entry<"xmlNodeGetContent", xmlChar *(const xmlNode *)>;
inline constexpr auto xmlNodeSetContent = entry<"xmlNodeSetContent", void(xmlNode *, const xmlChar *content)>;
inline constexpr auto xmlNodeDump = entry<"xmlNodeDump",
    int(xmlBuffer *, xmlDoc *, xmlNode *, int level, int format)>;
inline constexpr auto xmlBufferCreate = entry<"xmlBufferCreate", xmlBuffer *()>;
inline constexpr auto xmlBufferFree = entry<"xmlBufferFree", void(xmlBuffer *)>;
inline constexpr auto xmlBufferContent = entry<"xmlBufferContent", const xmlChar *(const xmlBuffer *)>;
inline constexpr auto xmlBufferLength = entry<"xmlBufferLength", int(const xmlBuffer *)>;
inline constexpr auto xmlOutputBufferCreateIO = entry<"xmlOutputBufferCreateIO",
    xmlOutputBuffer *(xmlOutputWriteCallback, xmlOutputCloseCallback, void *context, xmlCharEncodingHandler *)>;
inline constexpr auto xmlOutputBufferFlush = entry<"xmlOutputBufferFlush", int(xmlOutputBuffer *)>;
inline constexpr auto xmlOutputBufferClose = entry<"xmlOutputBufferClose", int(xmlOutputBuffer *)>;
// clang-format on

} // namespace Norvander::XML
