// The EXIF entries of a JPEG photo: its APP1 "Exif" block read as a TIFF
// structure (either byte order), IFD0 for the orientation and the EXIF
// sub-IFD for the camera's entries. Tags are named as the platform's EXIF
// dictionary names them ("ExposureTime", "ISOSpeedRatings",
// "FocalLenIn35mmFilm", ...); tags without a name there are left out, as
// is the maker note.
//
// The block is hostile input: every offset and count is checked against the
// block, and a chain of IFDs that loops or runs too long is cut.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace platform {

// One entry: text for ASCII and UNDEFINED tags (the bytes, an ASCII value
// ending at its first NUL), numbers for the numeric types (rationals as
// their quotient, a zero denominator giving 0).
struct ExifValue {
  std::string text;
  std::vector<double> numbers;
  bool is_text = false;

  bool operator==(const ExifValue&) const = default;
};

using ExifDictionary = std::map<std::string, ExifValue>;

struct ExifData {
  ExifDictionary exif;  // the EXIF sub-IFD
  int orientation = 1;  // IFD0's orientation tag, 1 to 8; 1 when absent or invalid
};

// Reads the TIFF structure that follows "Exif\0\0" in an APP1 block. Bad
// data gives what could be read before it, never an error.
ExifData ReadExifTiff(const std::uint8_t* tiff, std::size_t size);

// The EXIF data of a JPEG file's first APP1 "Exif" block (none: empty).
ExifData ReadJpegExif(const std::uint8_t* jpeg, std::size_t size);

// The platform's name of an EXIF sub-IFD tag, or null for a tag it does not
// name.
const char* ExifTagName(std::uint16_t tag);

}  // namespace platform
