#pragma once
#include "dns/resolver/message.h"
