#pragma once
// The entry points of the generated parser (grammar.y); only the token processor calls them.
#include <cstddef>

namespace Tessarin::Internal
{
class Token;
class TokenProcessor;
} // namespace Tessarin::Internal

void *TessarinParseAlloc(void *(*allocate)(size_t));
void TessarinParse(void *parser, int code, Tessarin::Internal::Token *token,
                   Tessarin::Internal::TokenProcessor *processor);
void TessarinParseFree(void *parser, void (*release)(void *));
void TessarinParseInit(void *parser);
void TessarinParseFinalize(void *parser);
