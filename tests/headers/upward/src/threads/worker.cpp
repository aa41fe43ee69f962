#include "rabbitmq/handler.h"
