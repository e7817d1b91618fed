// The engine's side of the JPEG 2000 library's memory table: the library
// takes every byte from the engine's shared leak-proof heap, so that what a
// failed decode leaves behind is reclaimed when the last JPX stream goes.
#pragma once

namespace mvk::jp2k {

// Registers the engine's memory functions with the library once per process
// (engine start does it too); safe to call any number of times.
void ensure_client_registered();

}  // namespace mvk::jp2k
