// The page in headless chromium (SwiftShader's software WebGL 2): from navigation to the first drawn frame, with the
// moment each step of the start was reached, then level LEVEL driven by the autopilot (taps through the menu as a
// player makes them, the level picked as tools/level1.jsonl picks it) with every animation frame's time kept for
// SECONDS of game time. Prints one JSON line. Usage: node bench/web_fps.mjs URL SECONDS [LEVEL]
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const { default: puppeteer } =
  await import(path.join(root, 'tests/web/node_modules/puppeteer-core/lib/esm/puppeteer/puppeteer-core.js'));
const [url, seconds, level] = [process.argv[2], parseFloat(process.argv[3] || '30'), parseInt(process.argv[4] || '1', 10)];

const browser = await puppeteer.launch({
  executablePath: process.env.CHROMIUM || '/usr/bin/chromium', headless: true, protocolTimeout: 600000,
  args: ['--no-sandbox', '--use-angle=swiftshader', '--enable-unsafe-swiftshader'],
});
try {
  const page = await browser.newPage();
  await page.setViewport({ width: 1280, height: 720, hasTouch: true });
  await page.goto(url + '?autopilot=true&ads_fill=false');
  await page.waitForFunction(() => window.quorvaneFirstPicture !== undefined, { timeout: 120000 });
  const steps = await page.evaluate(() => window.quorvaneMarks);

  const tap = async (x, y, target) => {
    const from = await (await page.waitForFunction((x, y, t) => Module.objectAt(x, y) === t && Module.clock(),
                                                   { timeout: 120000 }, x, y, target)).jsonValue();
    await page.waitForFunction((f) => Module.clock() >= f + 0.25, { timeout: 120000 }, from);
    await page.touchscreen.tap(x, y);
  };
  await tap(816, 508, 'Canvas/TermsPnl/Yes');
  await tap(248, 304, 'Canvas/MainPannel/Play');
  await tap(1160, 360, 'Canvas/vechal_selction/n1');
  await tap(1072, 632, 'Canvas/vechal_selction/Select');
  await page.waitForFunction(() => Module.objectAt(336, 210) === 'Canvas/level_selection/Levels/Level1');
  const refused = await page.evaluate((n) => Module.play(`{"at":0,"call":"Main_Menu.Select_Level","arg":${n}}`), level);
  if (refused) throw new Error(refused);
  await tap(640, 510, 'Canvas/Instrction_Penal/Ok');

  const frames = await page.evaluate((seconds) => new Promise((done) => {
    const until = Module.clock() + seconds, times = [];
    let last = performance.now();
    const step = (now) => {
      times.push(now - last);
      last = now;
      if (Module.clock() < until) requestAnimationFrame(step);
      else done(times);
    };
    requestAnimationFrame(step);
  }), seconds);
  frames.sort((a, b) => a - b);
  const round = (o) => Object.fromEntries(Object.entries(o).sort((a, b) => a[1] - b[1]).map(([k, v]) => [k, Math.round(v)]));
  console.log(JSON.stringify({ level, firstPictureMs: Math.round(steps.firstPicture), frames: frames.length,
                               medianMs: +frames[frames.length >> 1].toFixed(1), worstMs: +frames[frames.length - 1].toFixed(1),
                               startStepsMs: round(steps) }));
} finally {
  await browser.close();
}
