/*
 * Walks a JPEG's marker segments to its first "Exif" block and decodes the TIFF structure inside.
 * ReadJpegExif finds the block and hands its bytes to ReadExifTiff, which goes through two
 * directories in turn: IFD0 for the orientation and the pointer to the sub-IFD, then the sub-IFD
 * for the named entries. Both passes go through TiffReader, which checks each entry's range before
 * the visitor sees it, so the visitors read values without checks of their own. Input that cannot
 * be parsed yields a default ExifData, not an error.
 */
#include "platform/image/exif.h"

#include <cstring>
#include <set>

namespace platform {
namespace {

struct ExifTagEntry {
  std::uint16_t tag;
  const char* name;
};

// The EXIF sub-IFD tags the platform's dictionary names, with its names.
constexpr ExifTagEntry kExifTags[] = {
    {0x829A, "ExposureTime"},
    {0x829D, "FNumber"},
    {0x8822, "ExposureProgram"},
    {0x8824, "SpectralSensitivity"},
    {0x8827, "ISOSpeedRatings"},
    {0x8830, "SensitivityType"},
    {0x8831, "StandardOutputSensitivity"},
    {0x8832, "RecommendedExposureIndex"},
    {0x8833, "ISOSpeed"},
    {0x8834, "ISOSpeedLatitudeyyy"},
    {0x8835, "ISOSpeedLatitudezzz"},
    {0x9000, "ExifVersion"},
    {0x9003, "DateTimeOriginal"},
    {0x9004, "DateTimeDigitized"},
    {0x9010, "OffsetTime"},
    {0x9011, "OffsetTimeOriginal"},
    {0x9012, "OffsetTimeDigitized"},
    {0x9101, "ComponentsConfiguration"},
    {0x9102, "CompressedBitsPerPixel"},
    {0x9201, "ShutterSpeedValue"},
    {0x9202, "ApertureValue"},
    {0x9203, "BrightnessValue"},
    {0x9204, "ExposureBiasValue"},
    {0x9205, "MaxApertureValue"},
    {0x9206, "SubjectDistance"},
    {0x9207, "MeteringMode"},
    {0x9208, "LightSource"},
    {0x9209, "Flash"},
    {0x920A, "FocalLength"},
    {0x9214, "SubjectArea"},
    {0x9286, "UserComment"},
    {0x9290, "SubsecTime"},
    {0x9291, "SubsecTimeOriginal"},
    {0x9292, "SubsecTimeDigitized"},
    {0xA000, "FlashPixVersion"},
    {0xA001, "ColorSpace"},
    {0xA002, "PixelXDimension"},
    {0xA003, "PixelYDimension"},
    {0xA004, "RelatedSoundFile"},
    {0xA20B, "FlashEnergy"},
    {0xA20E, "FocalPlaneXResolution"},
    {0xA20F, "FocalPlaneYResolution"},
    {0xA210, "FocalPlaneResolutionUnit"},
    {0xA214, "SubjectLocation"},
    {0xA215, "ExposureIndex"},
    {0xA217, "SensingMethod"},
    {0xA300, "FileSource"},
    {0xA301, "SceneType"},
    {0xA302, "CFAPattern"},
    {0xA401, "CustomRendered"},
    {0xA402, "ExposureMode"},
    {0xA403, "WhiteBalance"},
    {0xA404, "DigitalZoomRatio"},
    {0xA405, "FocalLenIn35mmFilm"},
    {0xA406, "SceneCaptureType"},
    {0xA407, "GainControl"},
    {0xA408, "Contrast"},
    {0xA409, "Saturation"},
    {0xA40A, "Sharpness"},
    {0xA40C, "SubjectDistRange"},
    {0xA420, "ImageUniqueID"},
    {0xA430, "CameraOwnerName"},
    {0xA431, "BodySerialNumber"},
    {0xA432, "LensSpecification"},
    {0xA433, "LensMake"},
    {0xA434, "LensModel"},
    {0xA435, "LensSerialNumber"},
    {0xA500, "Gamma"},
};

constexpr std::uint16_t kOrientationTag = 0x0112;
constexpr std::uint16_t kExifIfdTag = 0x8769;
// More entries than any real IFD holds; a longer one is cut there.
constexpr std::uint32_t kMaxEntries = 1024;

// Bytes of one value of a TIFF field type; 0 for an unknown type.
std::uint32_t TypeSize(std::uint16_t type) {
  switch (type) {
    case 1: case 2: case 6: case 7: return 1;
    case 3: case 8: return 2;
    case 4: case 9: case 11: return 4;
    case 5: case 10: case 12: return 8;
    default: return 0;
  }
}

// Borrows the bytes, which must outlive the reader. ReadHeader has to succeed first, since it sets
// the byte order that every later multi-byte read depends on.
class TiffReader {
 public:
  TiffReader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  bool ReadHeader(std::uint32_t* ifd0) {
    if (size_ < 8) return false;
    // The byte order is settled before the first U16: the bytes 2A 00 read as 42 after "II" but as
    // 10752 after "MM".
    if (data_[0] == 'I' && data_[1] == 'I')
      little_ = true;
    else if (data_[0] == 'M' && data_[1] == 'M')
      little_ = false;
    else
      return false;
    if (U16(2) != 42) return false;
    *ifd0 = U32(4);
    return true;
  }

  bool Fits(std::uint64_t offset, std::uint64_t bytes) const {
    // Subtracts instead of adding, so a huge offset or length cannot wrap round. With 20 bytes of
    // data, offset 16 admits 4 bytes and refuses 5; offset 20 admits only an empty range.
    return offset <= size_ && bytes <= size_ - offset;
  }

  // U16 and U32 check no bounds; the caller must have established the range with Fits or a size
  // test.
  std::uint16_t U16(std::uint64_t at) const {
    const std::uint8_t* p = data_ + at;
    return little_ ? static_cast<std::uint16_t>(p[0] | p[1] << 8)
                   : static_cast<std::uint16_t>(p[0] << 8 | p[1]);
  }
  std::uint32_t U32(std::uint64_t at) const {
    const std::uint8_t* p = data_ + at;
    return little_ ? (std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
                      std::uint32_t{p[3]} << 24)
                   : (std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 |
                      std::uint32_t{p[2]} << 8 | std::uint32_t{p[3]});
  }

  // Calls visit(tag, type, count, value offset) for each entry of the IFD
  // at offset whose value lies inside the data.
  template <class Visit>
  void ForEachEntry(std::uint32_t offset, Visit&& visit) const {
    if (!Fits(offset, 2)) return;
    std::uint32_t count = U16(offset);
    if (count > kMaxEntries) count = kMaxEntries;
    for (std::uint32_t i = 0; i < count; ++i) {
      // Entries are 12 bytes each after the 2-byte count: with the IFD at 8, entry 1 starts at 22.
      // The sum is 64-bit because offset may be close to the 32-bit limit.
      const std::uint64_t entry = std::uint64_t{offset} + 2 + 12 * std::uint64_t{i};
      // Later entries lie further on still, so the walk ends here; a value out of range below
      // drops just its own entry.
      if (!Fits(entry, 12)) return;
      const std::uint16_t tag = U16(entry);
      const std::uint16_t type = U16(entry + 2);
      const std::uint32_t n = U32(entry + 4);
      const std::uint32_t unit = TypeSize(type);
      if (unit == 0) continue;
      // In 32 bits, 0x20000000 values of 8 bytes would wrap to 0 and pass as a tiny value.
      const std::uint64_t bytes = std::uint64_t{unit} * n;
      // A value of up to 4 bytes sits in the entry's own last field: two SHORTs are read in place,
      // while one 8-byte rational is reached through the offset stored there.
      const std::uint64_t at = bytes <= 4 ? entry + 8 : U32(entry + 8);
      if (!Fits(at, bytes)) continue;
      visit(tag, type, n, at);
    }
  }

  // Expects a range that ForEachEntry has already checked. The result copies the bytes, so it does
  // not depend on the input buffer; a count of 0 gives empty text or no numbers.
  ExifValue Value(std::uint16_t type, std::uint32_t n, std::uint64_t at) const {
    ExifValue value;
    if (type == 2 || type == 7) {
      value.is_text = true;
      value.text.assign(reinterpret_cast<const char*>(data_ + at), n);
      // ASCII counts include the terminator: "1.0" stored with count 4 becomes 3 characters.
      // UNDEFINED values keep all n bytes, zeros included.
      if (type == 2) value.text.resize(std::strlen(value.text.c_str()));
      return value;
    }
    const std::uint32_t unit = TypeSize(type);
    value.numbers.reserve(n);
    for (std::uint32_t i = 0; i < n; ++i) {
      const std::uint64_t p = at + std::uint64_t{unit} * i;
      double v = 0;
      switch (type) {
        case 1: v = data_[p]; break;
        case 6: v = static_cast<std::int8_t>(data_[p]); break;
        case 3: v = U16(p); break;
        case 8: v = static_cast<std::int16_t>(U16(p)); break;
        case 4: v = U32(p); break;
        case 9: v = static_cast<std::int32_t>(U32(p)); break;
        case 5: {
          const std::uint32_t den = U32(p + 4);
          // The cast makes this a floating-point division: 1/125 gives 0.008, not 0.
          v = den == 0 ? 0.0 : static_cast<double>(U32(p)) / den;
          break;
        }
        case 10: {
          const auto den = static_cast<std::int32_t>(U32(p + 4));
          v = den == 0 ? 0.0 : static_cast<double>(static_cast<std::int32_t>(U32(p))) / den;
          break;
        }
        case 11: {
          const std::uint32_t bits = U32(p);
          float f;
          std::memcpy(&f, &bits, sizeof f);
          v = f;
          break;
        }
        case 12: {
          // The two halves are swapped according to byte order: little-endian data stores the high
          // 32 bits second.
          const std::uint64_t bits = std::uint64_t{little_ ? U32(p + 4) : U32(p)} << 32 |
                                     (little_ ? U32(p) : U32(p + 4));
          std::memcpy(&v, &bits, sizeof v);
          break;
        }
      }
      value.numbers.push_back(v);
    }
    return value;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  bool little_ = true;
};

}  // namespace

const char* ExifTagName(std::uint16_t tag) {
  for (const auto& entry : kExifTags)
    if (entry.tag == tag) return entry.name;
  return nullptr;
}

ExifData ReadExifTiff(const std::uint8_t* tiff, std::size_t size) {
  ExifData result;
  TiffReader reader(tiff, size);
  std::uint32_t ifd0 = 0;
  if (!reader.ReadHeader(&ifd0)) return result;
  std::uint32_t exif_ifd = 0;
  bool have_exif_ifd = false;
  reader.ForEachEntry(ifd0, [&](std::uint16_t tag, std::uint16_t type, std::uint32_t n,
                                std::uint64_t at) {
    // An entry with count 0 passes the range check, but its value field holds nothing to be read.
    if (n == 0) return;
    if (tag == kOrientationTag && (type == 3 || type == 4)) {
      // The width must follow the type: a big-endian SHORT 6 is stored as 00 06 00 00, which U32
      // would read as 393216. Values outside 1 to 8 leave the orientation as it was.
      const std::uint32_t o = type == 3 ? reader.U16(at) : reader.U32(at);
      if (o >= 1 && o <= 8) result.orientation = static_cast<int>(o);
    } else if (tag == kExifIfdTag && (type == 4 || type == 13)) {
      exif_ifd = reader.U32(at);
      have_exif_ifd = true;
    }
  });
  // An EXIF pointer back at IFD0 would read IFD0 as camera entries.
  if (!have_exif_ifd || exif_ifd == ifd0) return result;
  // Runs after the IFD0 walk is complete, so the pointer's place among IFD0's entries does not
  // matter. When a tag occurs twice, the later entry replaces the earlier one.
  reader.ForEachEntry(exif_ifd, [&](std::uint16_t tag, std::uint16_t type, std::uint32_t n,
                                    std::uint64_t at) {
    if (const char* name = ExifTagName(tag)) result.exif[name] = reader.Value(type, n, at);
  });
  return result;
}

ExifData ReadJpegExif(const std::uint8_t* jpeg, std::size_t size) {
  if (size < 4 || jpeg[0] != 0xFF || jpeg[1] != 0xD8) return {};
  std::size_t at = 2;
  while (at + 4 <= size) {
    if (jpeg[at] != 0xFF) return {};
    const std::uint8_t marker = jpeg[at + 1];
    if (marker == 0xFF) {  // fill byte
      ++at;
      // Advances one byte only, because the second 0xFF may itself introduce the marker.
      continue;
    }
    if (marker == 0xDA || marker == 0xD9) return {};  // image data: no EXIF before it
    // These markers stand alone with no length field, so the next two bytes must not be taken as
    // one.
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
      at += 2;
      continue;
    }
    const std::size_t length = std::size_t{jpeg[at + 2]} << 8 | jpeg[at + 3];
    // The length counts its own two bytes, hence the minimum of 2. The subtraction cannot
    // underflow, as the loop condition guarantees at + 4 <= size.
    if (length < 2 || length > size - at - 2) return {};
    const std::uint8_t* body = jpeg + at + 4;
    const std::size_t body_size = length - 2;
    // An APP1 segment with another signature is stepped over like any other segment. Skipping the
    // 6 signature bytes matters because TIFF offsets count from the byte-order mark.
    if (marker == 0xE1 && body_size >= 6 && std::memcmp(body, "Exif\0\0", 6) == 0)
      return ReadExifTiff(body + 6, body_size - 6);
    // For a length of 16 the body has 14 bytes and the next marker is 18 bytes after this one.
    at += 2 + length;
  }
  return {};
}

}  // namespace platform
