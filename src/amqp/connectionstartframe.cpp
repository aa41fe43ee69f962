#include "amqp/connectionstartframe.h"
#include "amqp/connectionimpl.h"
#include "amqp/connectionstartokframe.h"
#include "amqp/platformname.h"
#include "amqp/programname.h"

namespace AMQP
{

namespace
{
void complete(Table &properties)
{
    if (!properties.contains("capabilities"))
    {
        Table capabilities;
        capabilities["authentication_failure_close"] = true;
        capabilities["consumer_cancel_notify"] = true;
        capabilities["connection.blocked"] = true;
        properties["capabilities"] = capabilities;
    }
    if (!properties.contains("version")) properties["version"] = "Ostrevan 4.3.27";
    if (!properties.contains("copyright")) properties["copyright"] = "Copyright the kestrom developers";
    if (!properties.contains("information")) properties["information"] = "AMQP 0-9-1 client library of kestrom";
    ProgramName program;
    if (!properties.contains("product")) properties["product"] = static_cast<const char *>(program);
    if (!properties.contains("connection_name")) properties["connection_name"] = static_cast<const char *>(program);
    if (!properties.contains("platform")) properties["platform"] = static_cast<const char *>(PlatformName());
}
} // namespace

bool ConnectionStartFrame::process(ConnectionImpl *connection)
{
    Table client;
    if (!connection->setProtocolOk(properties(), client)) return true;
    complete(client);
    connection->send(ConnectionStartOKFrame(client, "PLAIN", connection->login().saslPlain(), "en_US"));
    return true;
}

} // namespace AMQP
