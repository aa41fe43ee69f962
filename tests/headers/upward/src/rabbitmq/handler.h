#pragma once
#include "responses/matches.h"
