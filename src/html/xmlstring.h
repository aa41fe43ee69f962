#pragma once
#include "dynamic/xml.h"

namespace Norvander::Html::Dom
{

/// libxml2 takes UTF-8 text as unsigned characters.
inline const XML::xmlChar *xmlString(const char *text)
{
    return reinterpret_cast<const XML::xmlChar *>(text);
}

} // namespace Norvander::Html::Dom
