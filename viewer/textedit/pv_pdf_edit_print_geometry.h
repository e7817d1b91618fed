// Where the printed paragraph goes: the scale the print machinery applied
// to the first, measuring print (read from that print's own content), and
// the matrix that puts the second print where the edit box stands on the
// page, turned by the page's rotation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "docapi/nq/geometry.h"

namespace folivo {

struct PDFEditPrintMatrix {
  double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
};

// The scale the print set: the first operand of the first "cm" that
// directly follows the fill colour and save of the print's start ("rg q",
// else "sc q", else the desktop print's clip and save "n q"; six numbers
// then cm). None when there is no such cm, or its scale is not a finite
// number above 0.
std::optional<double> ReadPDFEditPrintScale(std::string_view content);

// The same read from a printed PDF's first page; none when the bytes are
// no readable PDF.
std::optional<double> MeasurePDFEditPrintScale(const std::uint8_t* bytes, std::size_t length);

// The second print's matrix for the edit box in page space (min and max on
// each axis), the page's rotation and the measured scale: scale 1/scale,
// turned by -rotation, anchored at the box corner that is the printed
// text's top left after rotation (0: xMin,yMax; 90: xMin,yMin; 180:
// xMax,yMin; 270: xMax,yMax), y flipped within the paper height. None for
// a rotation other than the four right angles (after reducing it modulo
// 360) or a scale that is not a finite number above 0.
std::optional<PDFEditPrintMatrix> PDFEditPrintMatrixFor(const nq::RealRect& box,
                                                        std::int32_t rotation, double scale,
                                                        double paperHeight);

// The matrix from the CSS pixels of the print's page to the print's own
// space: the transformation in force just after the cm whose scale
// ReadPDFEditPrintScale reads (the q, Q and cm before it followed). None
// when there is no such cm or the matrix cannot be inverted.
std::optional<PDFEditPrintMatrix> ReadPDFEditPrintFrame(std::string_view content);

// Where a desktop print goes: the matrix from the print's space to the
// page's that puts the print's CSS point (0, textTop) at the text box's
// corner that is top left on screen (as PDFEditPrintMatrixFor anchors
// it), each CSS pixel pageUnitsPerPixel page units long, turned with the
// page's rotation.
// None for a rotation other than the four right angles, a size that is not
// a finite number above 0, or a frame that cannot be inverted.
std::optional<PDFEditPrintMatrix> PDFEditPrintPlacement(const nq::RealRect& box,
                                                        std::int32_t rotation,
                                                        double pageUnitsPerPixel,
                                                        const PDFEditPrintMatrix& cssToPrint,
                                                        double textTop = 0);

}  // namespace folivo
