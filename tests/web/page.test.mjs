// The web build played in a real headless browser (the system's chromium, WebGL 2 through SwiftShader), served with
// its API on one origin by the reward stand-in: the splash reaches the menu; taps where the layout puts the buttons
// accept the terms, pick the red truck and level 1; the autopilot completes it; the HUD is read back by pixels; a
// reload keeps the saved state; with the server gone the game still reaches the menu. Every wait is on the game's
// log or its state, never on time alone. The session is recorded on the page (?record=true) and replayed headless by
// build/bin/quorvane to the same saved state. Run by tools/test.sh after tools/web.sh (node --test tests/web/).
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { createReadStream, existsSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import os from 'node:os';
import http from 'node:http';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import puppeteer from 'puppeteer-core';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const site = path.join(root, 'build-web');
const browserPath = process.env.CHROMIUM || '/usr/bin/chromium';
const long = { timeout: 240000 };  // the level, played in real time on a software GPU

// The reward stand-in on a free port, serving the page; resolves to its port once it listens.
function startServer() {
  const server = spawn(path.join(root, 'build/bin/quorvane-reward-server'),
    ['--port', '0', '--accounts', path.join(root, 'tools/data/accounts.json'), '--latest-version', '1.0',
     '--serve-dir', site], { stdio: ['ignore', 'pipe', 'inherit'] });
  return new Promise((resolve, reject) => {
    server.on('error', reject);
    server.stdout.once('data', (d) => resolve({ server, port: parseInt(String(d), 10) }));
  });
}

// A plain file server for the page alone (no API behind it).
function startFileServer() {
  const types = { '.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm' };
  const files = http.createServer((req, res) => {
    const file = path.join(site, new URL(req.url, 'http://x').pathname.replace(/^\/$/, '/index.html'));
    if (!file.startsWith(site) || !existsSync(file)) { res.writeHead(404); res.end(); return; }
    res.writeHead(200, { 'Content-Type': types[path.extname(file)] || 'application/octet-stream' });
    createReadStream(file).pipe(res);
  });
  return new Promise((resolve) => files.listen(0, '127.0.0.1', () => resolve(files)));
}

const logHas = (page, text, options = {}) =>
  page.waitForFunction((t) => (window.quorvaneLog || []).some((l) => l.includes(t)), { timeout: 60000, ...options },
                       text);
const log = (page) => page.evaluate(() => window.quorvaneLog.join('\n'));

// Waits until the UI's hit-test puts a tap at (x, y) of the 1280x720 reference on `target` and has done so for a
// quarter of a second of game time (as long as a quick player takes to react: a scene starts its scripts on its first
// frame), then taps there with a finger: the page's touch goes through the same hit-test.
async function tapOn(page, x, y, target) {
  const there = () => page.evaluate((x, y) => Module.objectAt(x, y), x, y);
  const fail = async () => {
    const lines = (await log(page)).split('\n').filter((l) => !/LoadFailedEvent|Calling|Try Load/.test(l));
    assert.fail(`no ${target} at ${x},${y} but '${await there()}'; the log ends:\n${lines.slice(-30).join('\n')}`);
  };
  const seen = await page.waitForFunction((x, y, t) => window.Module && Module.objectAt && Module.objectAt(x, y) === t &&
                                          Module.clock(), { timeout: 60000 }, x, y, target).catch(fail);
  const from = await seen.jsonValue();
  await page.waitForFunction((x, y, t, from) => Module.objectAt(x, y) === t && Module.clock() >= from + 0.25,
                             { timeout: 60000 }, x, y, target, from).catch(fail);
  await page.touchscreen.tap(x, y);
}

// The page's pixels, decoded by the page itself from a screenshot.
async function picture(page) {
  const png = await page.screenshot({ encoding: 'base64' });
  const rgba = await page.evaluate(async (data) => {
    const img = new Image();
    img.src = 'data:image/png;base64,' + data;
    await img.decode();
    const c = document.createElement('canvas');
    c.width = img.width;
    c.height = img.height;
    const g = c.getContext('2d');
    g.drawImage(img, 0, 0);
    return Array.from(g.getImageData(0, 0, c.width, c.height).data);
  }, png);
  return { at: (x, y) => rgba.slice((Math.round(y) * 1280 + Math.round(x)) * 4, (Math.round(y) * 1280 + Math.round(x)) * 4 + 3) };
}
const isRed = (c) => c[0] > 110 && c[0] > 2.5 * c[1] && c[0] > 2 * c[2];
const isLight = (c) => c[0] > 210 && c[1] > 210 && c[2] > 200;
const isDarkPanel = (c) => c[0] < 100 && c[1] < 100 && c[2] < 110 && c[2] >= c[0];
function count(p, [x0, y0, x1, y1], keep, step = 2) {
  let n = 0;
  for (let y = y0; y < y1; y += step) for (let x = x0; x < x1; x += step) n += keep(p.at(x, y)) ? 1 : 0;
  return n;
}

let browser, reward;
before(async () => {
  assert.ok(existsSync(path.join(site, 'quorvane.wasm')), 'build the page first: bash tools/web.sh');
  reward = await startServer();
  browser = await puppeteer.launch({
    executablePath: browserPath, headless: true, protocolTimeout: 600000,
    args: ['--no-sandbox', '--use-angle=swiftshader', '--enable-unsafe-swiftshader', '--autoplay-policy=no-user-gesture-required'],
  });
});
after(async () => {
  await browser?.close();
  reward?.server.kill();
});

describe('a player on the page', () => {
  let page;
  before(async () => {
    page = await browser.newPage();
    await page.setViewport({ width: 1280, height: 720, hasTouch: true });
    await page.goto(`http://127.0.0.1:${reward.port}/?autopilot=true&ads_fill=false&no_such_key=1&record=true`);
  });

  test('the page loads and the splash reaches the menu', async () => {
    await logHas(page, 'scene loaded: OurSplash #0');
    await logHas(page, 'web: first picture drawn');
    await logHas(page, 'scene loaded: Menu #2');
    assert.equal(await page.$eval('#loading', (e) => getComputedStyle(e).display), 'none');
    assert.match(await log(page), /web: OpenGL ES 3\.0 \(WebGL 2/);
    assert.match(await log(page), /www\.download: \{"api_call_flag":true/, 'the version check went to the page\'s origin');
  });

  test('a setting of the address the game does not know is refused by name, the others apply', async () => {
    assert.match(await log(page), /address setting refused: unknown setting 'no_such_key'/);
  });

  test('taps at the laid-out places accept the terms, pick the red truck and level 1', async () => {
    await tapOn(page, 816, 508, 'Canvas/TermsPnl/Yes');
    // Answering the terms opens the menu again.
    await page.waitForFunction(() => window.quorvaneLog.filter((l) => l.includes('scene loaded: Menu #2')).length >= 2,
                               { timeout: 60000 });
    await tapOn(page, 248, 304, 'Canvas/MainPannel/Play');
    await tapOn(page, 1160, 360, 'Canvas/vechal_selction/n1');
    await logHas(page, 'normal red');
    await tapOn(page, 1072, 632, 'Canvas/vechal_selction/Select');
    await tapOn(page, 336, 210, 'Canvas/level_selection/Levels/Level1');
    await logHas(page, 'scene loaded: Game Play #3');
    await tapOn(page, 640, 510, 'Canvas/Instrction_Penal/Ok');
    await logHas(page, 'autopilot: level 1, leg 1/');
    const saved = await page.evaluate(() => Module.savedState());
    assert.equal(saved.Terms, 'accepted');
    assert.equal(saved.Levels, 1);
  });

  test('the HUD shows the timer over the red truck', async () => {
    await page.waitForFunction(() => Module.objectAt(640, 510) !== 'Canvas/Instrction_Penal/Ok');
    await logHas(page, 'left on the clock');
    const p = await picture(page);
    assert.ok(isDarkPanel(p.at(552, 56)), `the timer's pill: ${p.at(552, 56)}`);
    assert.ok(count(p, [560, 30, 720, 82], isLight, 1) > 300, 'the timer text is drawn');
    assert.ok(count(p, [400, 300, 880, 720], isRed) > 200, 'the truck is painted red');
    assert.ok(isDarkPanel(p.at(72, 30)), `pause, top left: ${p.at(72, 30)}`);
  });

  test('the autopilot completes level 1', long, async () => {
    await logHas(page, 'autopilot: level 1 completed in', { timeout: 230000 });
    assert.doesNotMatch(await log(page), /GL error|shader does not compile/);
  });

  test('the session recorded on the page replays headless to the same saved state', async () => {
    await page.waitForFunction(() => Module.savedState().score === 200, { timeout: 60000 });
    // Read in one go, between two animation frames: the recording ends where the saved state was taken.
    const { recording, saved } = await page.evaluate(() => ({ recording: Module.recording(), saved: Module.savedState() }));
    for (const line of ['"click":"Canvas/TermsPnl/Yes"', '"click":"Canvas/vechal_selction/n1"',
                        '"click":"Canvas/level_selection/Levels/Level1"', '"drive":{'])
      assert.ok(recording.includes(line), `the recording has ${line}`);
    const settings = /^# settings: (.*)$/m.exec(recording)[1];
    const end = JSON.parse(/^# run ended: (\{[^}]*\})/m.exec(recording)[1]);
    const dir = mkdtempSync(path.join(os.tmpdir(), 'quorvane-web-replay-'));
    try {
      writeFileSync(path.join(dir, 'session.jsonl'), recording);
      writeFileSync(path.join(dir, 'settings.json'), settings);
      const game = path.join(root, 'build/bin/quorvane');
      const data = path.join(dir, 'data');
      execFileSync(game, ['--headless', '--fast', '--quiet', '--script', path.join(dir, 'session.jsonl'), '--settings',
                          path.join(dir, 'settings.json'), '--run-for', String(end.at), '--data-dir', data]);
      const replayed = JSON.parse(execFileSync(game, ['prefs', '--data-dir', data], { encoding: 'utf8' }));
      assert.deepEqual(replayed, saved);
    } finally {
      rmSync(dir, { recursive: true, force: true });
    }
  });

  test('a reload keeps the saved state', async () => {
    // Everything committed has been copied to the browser's store once no copy is asked for or under way.
    await page.waitForFunction(() => Module.savedState().score === 200 && !Module.copyingSavedState &&
                                     Module.savedStateCopies === Module.savedStateRequests, { timeout: 60000 });
    await page.reload();
    await logHas(page, 'scene loaded: Menu #2');
    const saved = await page.evaluate(() => Module.savedState());
    assert.equal(saved.score, 200);
    assert.equal(saved.Unlock, 1);
    assert.equal(saved.Terms, 'accepted');
    assert.doesNotMatch(await log(page), /Prefs: /, 'the saved state was read back without complaint');
  });
});

describe('the page around the game', () => {
  test('a portrait screen gets the turn-your-phone notice; landscape does not', async () => {
    const page = await browser.newPage();
    await page.setViewport({ width: 390, height: 844, hasTouch: true, isMobile: true });
    await page.goto(`http://127.0.0.1:${reward.port}/?ads_fill=false`);
    assert.equal(await page.$eval('#turn', (e) => getComputedStyle(e).display), 'flex');
    await page.setViewport({ width: 844, height: 390, hasTouch: true, isMobile: true });
    assert.equal(await page.$eval('#turn', (e) => getComputedStyle(e).display), 'none');
    await page.close();
  });

  test('a browser without WebGL 2 is told so instead of a blank page', async () => {
    const page = await browser.newPage();
    await page.evaluateOnNewDocument(() => {
      const get = HTMLCanvasElement.prototype.getContext;
      HTMLCanvasElement.prototype.getContext = function (kind, ...rest) {
        return kind === 'webgl2' ? null : get.call(this, kind, ...rest);
      };
    });
    await page.goto(`http://127.0.0.1:${reward.port}/`);
    assert.equal(await page.$eval('#problem', (e) => getComputedStyle(e).display), 'flex');
    assert.match(await page.$eval('#why', (e) => e.textContent), /WebGL 2/);
    assert.equal(await page.evaluate(() => typeof window.Module.calledRun), 'undefined', 'the game was not loaded');
    await page.close();
  });

  test('a browser that keeps no saved state says so and the game goes on in memory', async () => {
    const page = await browser.newPage();
    await page.setViewport({ width: 1280, height: 720, hasTouch: true });
    await page.evaluateOnNewDocument(() => { Object.defineProperty(window, 'indexedDB', { get: () => undefined }); });
    await page.goto(`http://127.0.0.1:${reward.port}/?ads_fill=false`);
    await logHas(page, 'scene loaded: Menu #2');
    assert.match(await log(page), /error Prefs: the browser keeps no saved state \(.+\); this visit's changes last/);
    await tapOn(page, 816, 508, 'Canvas/TermsPnl/Yes');
    await page.waitForFunction(() => Module.savedState().Terms === 'accepted', { timeout: 60000 });
    assert.equal(await page.evaluate(() => Module.savedStateRequests), 0, 'no copy to a store that is not there');
    await page.close();
  });

  test('with the server stopped the game still reaches the menu', async () => {
    const stopped = reward.port;
    reward.server.kill();
    await new Promise((r) => reward.server.once('exit', r));
    reward = null;
    const files = await startFileServer();
    try {
      const page = await browser.newPage();
      await page.setViewport({ width: 1280, height: 720, hasTouch: true });
      const api = `http://127.0.0.1:${stopped}`;
      await page.goto(`http://127.0.0.1:${files.address().port}/?ads_fill=false&RewardApiBase=${api}&MakerWebBase=${api}`);
      await logHas(page, 'scene loaded: Menu #2');
      assert.doesNotMatch(await log(page), /www\.download:/, 'no answer came from anywhere');
      await page.close();
    } finally {
      files.close();
    }
  });
});
