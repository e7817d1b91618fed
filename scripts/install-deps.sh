#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the benchmarks need.
# Idempotent: packages already present are left alone, and nothing runs apt
# when all of them are there. Runs as root, or through sudo when available.
set -euo pipefail

packages=(
  # toolchain
  build-essential cmake ninja-build ccache pkg-config clang libclang-rt-14-dev lld
  # test and benchmark frameworks
  libgtest-dev libgmock-dev libbenchmark-dev
  # engine dependencies
  zlib1g-dev libjpeg62-turbo-dev libssl-dev
  libboost-dev libboost-thread-dev libboost-filesystem-dev
  # peers and tools that make or check test data
  qpdf poppler-utils time libopenjp2-tools jbig2dec libjbig2dec0-dev libjpeg-turbo-progs libtiff-tools
  unzip
  # oracles of the value runtime's tests (urllib.parse; iconv, date and base64
  # come with the base system)
  python3
  # reading peers' JSON output in tests; the command line's JSON output
  nlohmann-json3-dev
  # the command line's argument parsing
  libcli11-dev
  # an HTML parser that checks the paragraph editor's HTML
  python3-html5lib
  # a font file and a font engine to check the font-table readers against
  fonts-dejavu-core libfreetype-dev
  # glyph-name lists the font layer is generated from (build); the built-in fonts'
  # faces (run time); a font engine, a CFF reader and PostScript encoding resources
  # its tests compare with
  aglfn fonts-urw-base35 python3-fonttools ghostscript
  # the narrow sans fontconfig offers for unembedded narrow fonts (the render
  # check's figures are measured with it installed)
  fonts-liberation
  # a second content-stream tokenizer to check `folivo content` against
  python3-pikepdf
  # the signature window's test checks its vector data against a JSON Schema
  python3-jsonschema
  # outside oracles of the image-cleaning tests: OpenCV and numpy, Little CMS's transicc
  # (transicc is also the colour tests' Lab-to-sRGB reference, and makes the CMYK
  # lattice with scripts/gen-cmyk-lattice.py)
  python3-opencv python3-numpy liblcms2-utils
  # Type 1 charstrings disassembled, PFA and PFB forms made (tests)
  t1utils
  # the public CMap resources the predefined CMaps are encoded from (build)
  poppler-data
  # the font locator finds the built-in fonts' faces through fontconfig
  libfontconfig-dev
  # renderers the compositing tests draw the same pages with
  mupdf-tools poppler-utils
  # still images: PNG decoding and encoding (platform/image); ImageMagick and exiftool
  # make and check the scan tests' photos (OpenCV, above, draws and warps them)
  libpng-dev imagemagick libimage-exiftool-perl
  # outside oracles of the tessellator's fill tests (areas of fill-rule regions;
  # a second polygon tessellator, also the benchmark's yardstick)
  python3-shapely libglu1-mesa-dev
  # platform fonts the engine draws non-embedded fonts with: CJK collections, Latin fallback
  fonts-noto-cjk fonts-dejavu-core
  # the view toolkit's main loop runs as a GLib source (the GTK back end's loop); its
  # drawing and text are checked against librsvg's and Pango's (rsvg-convert, pango-view)
  libglib2.0-dev librsvg2-bin pango1.0-tools
  # text-line metrics of the viewer's font services are checked against HarfBuzz's shaper;
  # files are mailed through the desktop's mail hand-over (xdg-email)
  libharfbuzz-bin xdg-utils
  # shaped text of field and comment appearances (platform/text); the bidirectional
  # algorithm that puts right-to-left lines of pages in logical order (platform/text)
  libpango1.0-dev libcairo2-dev libfribidi-dev
  # the Unicode Character Database the character tables are generated from and checked against
  unicode-data
  # settings over SQLite; the foundation pods' oracles: getfattr (extended
  # attributes), file and the media-types table (media types)
  libsqlite3-dev attr file media-types shared-mime-info
  # the file model's oracles: reading positions through xxd, the store of
  # refused attributes through the sqlite3 shell
  xxd sqlite3
  # the local files' oracles: the folder watcher beside inotifywait, the desktop trash
  # through trash-list and trash-restore, media types through xdg-mime
  inotify-tools trash-cli xdg-utils
  # the form scripts' engine (JavaScriptCore, its GLib interface)
  libjavascriptcoregtk-6.0-dev
  # NFKC normalisation of AES-256 passwords (SASLprep)
  libicu-dev
  # a locale of another calendar compiled for the UTC date test (localedef)
  locales
  # the GPU back end's contexts: EGL and GLES 2 headers (build); Mesa's EGL and its
  # software renderer (llvmpipe), on which the GPU tests run headless
  libegl-dev libgles-dev libegl-mesa0 libgl1-mesa-dri
  # the window (folivo-view): GTK 4 and libadwaita; its end-to-end tests run under Xvfb
  # with input through XTEST (xdotool) and screenshots taken by ImageMagick's import
  libgtk-4-dev libadwaita-1-dev libx11-dev xvfb xdotool
  # the desktop clipboard read back by another program (xclip) in the pasteboard test
  xclip
  # a session bus of the window tests' own (dbus-run-session): screen reader, idle inhibition
  dbus-daemon
  # the app's desktop entry checked and made the PDF handler, a file opened through it
  desktop-file-utils libglib2.0-bin
  # the window tests' accessibility bus (at-spi2-core's bus launcher and registry) and a
  # screen reader's view of it: the accessible tree read back through libatspi from Python
  at-spi2-core python3-gi gir1.2-atspi-2.0
  # the architecture diagram drawn at build time from CMake's link graph (tred, dot)
  graphviz
  # the window's memory and launch benchmark runs GNOME's reader beside it
  evince
  # HTTP of the network layer (platform/net, libcurl over OpenSSL); the test server the
  # network tests talk to on 127.0.0.1 (aiohttp); the sqlite3 shell above reads the analytics queues
  libcurl4-openssl-dev python3-aiohttp
  # multipart bodies are compared with the ones curl -F makes
  curl
  # property lists of platform/files (XML, libplist); its tests read them back with plistutil
  libplist-dev libplist-utils
  # tokens in the Secret Service (platform/secrets); its tests run a private bus with a
  # keyring daemon and read the entries back with secret-tool
  libsecret-1-dev libsecret-tools gnome-keyring dbus
  # cameras and the still source of the scan (GStreamer: appsrc in base, v4l2src in good); the
  # camera screen's shots checked by jpeginfo
  libgstreamer1.0-dev libgstreamer-plugins-base1.0-dev gstreamer1.0-plugins-base gstreamer1.0-plugins-good jpeginfo
  # picked files on a share the desktop mounts: GVfs's daemons and WebDAV back end, and
  # a WebDAV server of the tests' own on 127.0.0.1 (rclone serve webdav)
  gvfs-daemons gvfs-backends rclone
  # the desktop's portals faked on a private bus in the desktop-integration tests
  python3-dbusmock
  # the toolkit's web view: WebKitGTK 6 (its web process sandboxed by bubblewrap, the
  # session bus reached through xdg-dbus-proxy)
  libwebkitgtk-6.0-dev bubblewrap xdg-dbus-proxy
  # the conversion locales' display names compared with another library's (Babel)
  python3-babel
  # the analytics client's distances to points of interest checked against geodesics
  python3-geographiclib
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q '^install ok installed$'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "install-deps: installing ${missing[*]}"
sudo=()
if [ "$(id -u)" -ne 0 ]; then
  if command -v sudo >/dev/null 2>&1; then
    sudo=(sudo)
  else
    echo "install-deps: missing packages and not root: ${missing[*]}" >&2
    exit 1
  fi
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
