// `folivo-view --signature [--initials] [-o DIR]`: the handwriting panel
// alone in a window, as the signing tools show it. Draw with the mouse, a
// pen or a finger, or take the signature from a photo; Done writes
// DIR/signature.png (the signing line at 64 % of its height) and, for a
// drawing, DIR/signature.json (the vector data) and
// DIR/signature-stream.json (the PDF stream data), and keeps the signature
// as the user's unless the save switch is off. DIR is the working folder
// by default.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace folivo::view {

// Exit codes: 0 done, 1 usage, 2 no window or a failed write, 4 cancelled.
inline constexpr int kSignatureExitCancelled = 4;

// args: what follows --signature.
int RunSignature(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace folivo::view
