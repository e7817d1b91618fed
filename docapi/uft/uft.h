// The uft value runtime in one include: values and blocks (value.h), the
// runtime object (runtime.h), atoms (atoms.h), strings (string.h), UTF
// conversion (utf.h), byte buffers (buffer.h), string buffers
// (string_buffer.h), vectors (vector.h), dictionaries (dict.h), URLs
// (url.h), dates (date.h) and the other built-in struct types
// (struct_types.h).
#pragma once

#include "docapi/uft/atoms.h"
#include "docapi/uft/buffer.h"
#include "docapi/uft/date.h"
#include "docapi/uft/dict.h"
#include "docapi/uft/runtime.h"
#include "docapi/uft/string.h"
#include "docapi/uft/string_buffer.h"
#include "docapi/uft/struct_types.h"
#include "docapi/uft/url.h"
#include "docapi/uft/utf.h"
#include "docapi/uft/value.h"
#include "docapi/uft/vector.h"
