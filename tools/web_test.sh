#!/usr/bin/env bash
# The web build played in a real headless browser: builds the page (tools/web.sh), installs what is missing (the
# system's chromium, node and npm; puppeteer-core from tests/web/package-lock.json, with no browser download of its
# own) and runs tests/web/. Needs build/bin/quorvane-reward-server (tools/setup.sh builds it).
set -euo pipefail
cd "$(dirname "$0")/.."
start=$SECONDS
bash tools/web.sh
need=()
command -v chromium >/dev/null || need+=(chromium)
command -v node >/dev/null || need+=(nodejs)
command -v npm >/dev/null || need+=(npm)
if ((${#need[@]})); then
    echo "installing: ${need[*]}"
    SUDO=""
    [ "$(id -u)" -eq 0 ] || SUDO="sudo"
    $SUDO apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${need[@]}"
fi
export PUPPETEER_SKIP_DOWNLOAD=1
(cd tests/web && { npm ls --silent >/dev/null 2>&1 || npm ci --no-audit --no-fund --loglevel=error; })
node --test tests/web/page.test.mjs
echo "web: built and played in the browser in $((SECONDS - start)) s"
