#!/usr/bin/env bash
# Installs every Debian 12 package the project builds, tests and runs with; with --fuzz also
# clang and its sanitizer and libFuzzer runtimes, which only scripts/fuzz.sh needs.
# Idempotent: asks apt only for what is missing, and runs "apt-get update" at most once.
set -euo pipefail

packages=(
  # toolchain
  build-essential cmake ninja-build pkg-config git clang-format
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev libsimdjson-dev
  # Qt 6
  qt6-base-dev qt6-base-dev-tools qt6-declarative-dev qt6-webengine-dev qt6-pdf-dev qt6-svg-dev
  qt6-tools-dev qt6-l10n-tools qt6-wayland libgl-dev
  # storage, text, compression
  libsqlite3-dev libicu-dev zlib1g-dev libzip-dev libplist-dev libxml2-dev
  # PDF and images
  libpoppler-qt6-dev libpoppler-cpp-dev libqpdf-dev liblcms2-dev libopenjp2-7-dev
  # CCITT fax and JBIG2 images embedded in PDFs
  libtiff-dev libjbig2dec0-dev
  # TIFF for scans written to files (PNG files without it)
  qt6-image-formats-plugins
  # text recognition, with the languages of the regions whose tax rates the application knows
  libtesseract-dev libleptonica-dev tesseract-ocr
  tesseract-ocr-eng tesseract-ocr-deu tesseract-ocr-fra tesseract-ocr-ita tesseract-ocr-spa
  tesseract-ocr-nld tesseract-ocr-por tesseract-ocr-pol tesseract-ocr-ces tesseract-ocr-slk
  tesseract-ocr-slv tesseract-ocr-hrv tesseract-ocr-bos tesseract-ocr-srp tesseract-ocr-mkd
  tesseract-ocr-bul tesseract-ocr-ron tesseract-ocr-hun tesseract-ocr-ell tesseract-ocr-tur
  tesseract-ocr-dan tesseract-ocr-swe tesseract-ocr-nor tesseract-ocr-fin tesseract-ocr-est
  tesseract-ocr-lav tesseract-ocr-lit tesseract-ocr-isl tesseract-ocr-mlt tesseract-ocr-cat
  tesseract-ocr-rus tesseract-ocr-ukr tesseract-ocr-heb tesseract-ocr-jpn tesseract-ocr-chi-sim
  tesseract-ocr-sin
  # export, mail, QR codes, scanners
  libxlsxwriter-dev libgmime-3.0-dev libqrencode-dev libsane-dev libsane1 sane-utils
  # whole-window checks and reading exported files
  xvfb xauth x11-utils poppler-utils qpdf zbar-tools libxml2-utils fonts-dejavu-core python3 unzip
  # "Helvetica" for the PDF stamps and reports, and the desktop's URL-scheme and MIME queries
  fonts-urw-base35 xdg-utils
  # checking the desktop entries
  desktop-file-utils
  # a private message bus for the desktop-notification and scripting tests, and a plain client of it
  dbus-daemon libglib2.0-bin
)

if [ "${1:-}" = "--fuzz" ]; then
  # clang, the ASan/UBSan/libFuzzer runtimes and llvm-symbolizer for readable reports
  packages+=(clang libclang-rt-dev llvm)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q '^install ok installed$'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: all ${#packages[@]} packages present"
  exit 0
fi

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  sudo_cmd=(sudo)
fi

echo "install-deps: installing ${#missing[@]} packages: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -q
"${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
