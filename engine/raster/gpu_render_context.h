// The GPU render context painters and paints are handed; it lives with the
// GPU back end.
#pragma once

#include "engine/gpu/render_context.h"
