#include "responsive/resources.h"

#include "html/url.h"
#include "image/image.h"

#include <cstring>
#include <exception>

namespace Norvander::Responsive
{

std::string canonical(const char *url)
{
    if (url == nullptr) return {};
    try
    {
        return Html::Url(url, strlen(url)).str();
    }
    catch (const std::exception &)
    {
        return url;
    }
}

Dimension measure(const std::shared_ptr<const Resource> &resource)
{
    if (!resource) return {};
    try
    {
        Image::Image image(resource->data(), resource->size(), resource->type());
        return {image.width(), image.height()};
    }
    catch (const std::exception &)
    {
        return {};
    }
}

void Resources::raw(const char *url, const ResourceCallback &callback)
{
    get(canonical(url).c_str(), callback);
}

void Resources::image(const char *src, const ResourceCallback &callback)
{
    raw(src, callback);
}

void Resources::dimension(const char *src, const DimensionCallback &callback)
{
    image(src, [callback](const std::shared_ptr<const Resource> &resource) { callback(measure(resource)); });
}

} // namespace Norvander::Responsive
