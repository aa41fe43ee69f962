#pragma once
#include "email/message.h"
#include "threads/worker.h"
