#include "browse/post.h"

#include "browse/connection.h"

#include <string>

namespace Norvander::Browse
{

void Post::request(Connection *connection)
{
    std::string path = target();
    connection->request("POST", path.data(), path.size());
    connection->header("connection", "keep-alive");
    connection->header("content-type", _data.type());
    connection->header("content-length", std::to_string(_data.body().size()).c_str());
    connection->emptyline();
    connection->send(_data.body().data(), _data.body().size());
}

} // namespace Norvander::Browse
