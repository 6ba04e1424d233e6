#!/usr/bin/env bash
# Fetches the npm packages that carry the Cairo typeface, the country flags and the
# Material icons, and copies the files the client ships into assets/ (with their licences).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
vendor="$here/assets/vendor"
stamp="$vendor/node_modules/.lumeno-stamp"
if [ ! -f "$stamp" ] || [ "$vendor/package.json" -nt "$stamp" ]; then
  (cd "$vendor" && npm install --no-audit --no-fund --loglevel=error)
  touch "$stamp"
fi
fonts="$here/assets/fonts"
mkdir -p "$fonts"
src="$vendor/node_modules/@expo-google-fonts/cairo"
for f in $(find "$src" -name 'Cairo_*.ttf'); do
  cp -u "$f" "$fonts/"
done
cp -u "$src/LICENSE_FONT" "$fonts/OFL.txt"
