#pragma once
#include "threads/worker.h"
