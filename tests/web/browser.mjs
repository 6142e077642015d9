// The web build in a real browser: Debian's Chromium, headless, at a 390x844
// phone viewport with touch. From the loading screen to the menu, finger taps
// through character, mode and level selection into level 1, a finger on the
// stick that moves the hero, and a save that survives a reload. The loading
// screen and the menu are compared with stored pictures; nothing may be
// logged as an error.
//   node browser.mjs WEB_BUILD_DIR OUT_DIR NATIVE_BINARY
// Where to tap comes from the machine's build: the same layout code, asked
// with `uirect` in a window of the same size.
// Exit 77 (skipped) when there is no web build, browser or driver, saying why.
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { createRequire } from 'node:module';
import { execFileSync } from 'node:child_process';

const [buildDir, outDir, native] = process.argv.slice(2);
const here = path.dirname(new URL(import.meta.url).pathname);
const pictures = path.resolve(here, '../pictures/web');
const cache = process.env.HT_WEB_CACHE ||
  path.join(process.env.XDG_CACHE_HOME || path.join(process.env.HOME || '/', '.cache'), 'herotrials-web');
const chromiumPath = '/usr/bin/chromium';

function skip(why) {
  console.log('skipped: ' + why);
  process.exit(77);
}
if (!fs.existsSync(path.join(buildDir, 'herotrials.wasm'))) skip(`no web build in ${buildDir} (scripts/web builds it)`);
if (!fs.existsSync(chromiumPath)) skip('no Chromium at /usr/bin/chromium (scripts/setup-web installs it)');
let chromium;
try {
  chromium = createRequire(path.join(cache, 'node', 'x.js'))('playwright-core').chromium;
} catch (e) {
  skip(`no playwright-core in ${cache}/node (scripts/setup-web installs it)`);
}
fs.rmSync(outDir, { recursive: true, force: true });
fs.mkdirSync(outDir, { recursive: true });

// ---- a static server on this machine only ----
const types = { '.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm', '.data': 'application/octet-stream' };
const server = http.createServer((req, res) => {
  const name = decodeURIComponent(new URL(req.url, 'http://x').pathname).replace(/^\/+/, '') || 'index.html';
  const file = path.join(buildDir, path.normalize(name));
  if (!file.startsWith(path.resolve(buildDir)) || !fs.existsSync(file)) { res.writeHead(404); res.end(); return; }
  res.writeHead(200, { 'Content-Type': types[path.extname(file)] || 'application/octet-stream', 'Cache-Control': 'no-store' });
  fs.createReadStream(file).pipe(res);
});
await new Promise((ok) => server.listen(0, '127.0.0.1', ok));
const url = `http://127.0.0.1:${server.address().port}/index.html`;

// ---- what the game writes ----
const log = [];
const errors = [];
let waiters = [];
function onLine(line) {
  log.push(line);
  if (line.startsWith('error: ')) errors.push('game: ' + line);
  waiters = waiters.filter((w) => !w(line));
}
// The next line for which test(line) holds, or a failure after `seconds`.
function waitLine(what, test, seconds) {
  for (const l of log.slice(logMark)) if (test(l)) return Promise.resolve(l);
  return new Promise((ok, fail) => {
    const t = setTimeout(() => fail(new Error(`no "${what}" after ${seconds} s`)), seconds * 1000);
    waiters.push((l) => { if (!test(l)) return false; clearTimeout(t); ok(l); return true; });
  });
}
let logMark = 0;

// A coarse frame time: software drawing is slow, and the level's loading bar is 11 s of game time.
const dt = '0.05';
// The boxes of the buttons of the flow, and of the stick, at 390x844.
const flow = [['Canvas/MainMenuPanel/BtnPlay', 'frames 2'], ['Canvas/CharacterPanel/BtnPlay', 'frames 2'],
              ['Canvas/GameTypePanel/BtnChallengeMode', 'frames 2'], ['Canvas/LevelSelectionPanel/Level1', 'wait 11.5']];
const rects = {};
{
  const probe = path.join(outDir, 'probe');
  fs.mkdirSync(probe, { recursive: true });
  const steps = ['wait 7'].concat(flow.map(([p, then]) => `uirect ${p}\nclick ${p}\n${then}`), ['uirect TouchControls/MoveStick']);
  fs.writeFileSync(path.join(probe, 'probe.script'), steps.join('\n') + '\n');
  const out = execFileSync(native, ['--window', '390x844', '--mute', '--dt', dt, '--set', 'ads.fill=never', '--data-dir', probe,
                                    '--script', path.join(probe, 'probe.script')],
                           { env: { ...process.env, SDL_VIDEODRIVER: 'offscreen' }, stdio: ['ignore', 'pipe', 'pipe'] }).toString();
  for (const l of out.split('\n')) {
    const m = /^uirect: (\S+) (\S+) (\S+) (\S+) (\S+)$/.exec(l);
    if (m) rects[m[1]] = { x: Number(m[2]) + Number(m[4]) / 2, y: Number(m[3]) + Number(m[5]) / 2 };
  }
  for (const p of flow.map(([p]) => p).concat(['TouchControls/MoveStick']))
    if (!rects[p]) { console.log(`FAIL the machine's build shows no ${p} at 390x844:\n${out}`); process.exit(1); }
}

// The game, with a fixed frame time so its pictures repeat, runs a script that
// only watches: pictures at set moments, then every half second where the hero is.
let script = 'wait 2\nscreenshot /shots/loading.png\nwait 5\nscreenshot /shots/menu.png\n';
for (let i = 0; i < 1000; ++i) script += 'where Characters/Character1\nwait 0.5\n';
const args = ['--trace', '--dt', dt, '--set', 'ads.fill=never', '--script', '/test/watch.script'];

const browser = await chromium.launch({
  executablePath: chromiumPath, headless: false,
  args: ['--headless=new', '--use-gl=angle', '--use-angle=swiftshader', '--enable-unsafe-swiftshader', '--no-sandbox',
         '--mute-audio', '--autoplay-policy=no-user-gesture-required'],
});
let failed = false;
try {
  const context = await browser.newContext({ viewport: { width: 390, height: 844 }, deviceScaleFactor: 1, hasTouch: true, isMobile: true });
  const page = await context.newPage();
  page.on('console', (m) => {
    if (m.type() === 'log') onLine(m.text());
    else if (m.type() === 'error') errors.push('console: ' + m.text());
  });
  page.on('pageerror', (e) => errors.push('page: ' + e.message));
  await page.addInitScript(([a, s]) => { window.htRun = { args: a, files: { '/test/watch.script': s, '/shots/.here': '' } }; }, [args, script]);

  const step = async (name, fn) => {
    const t0 = Date.now();
    await fn();
    console.log(`ok ${name} (${((Date.now() - t0) / 1000).toFixed(1)} s)`);
  };
  const tapOn = async (p) => {
    logMark = log.length;
    await page.touchscreen.tap(rects[p].x, rects[p].y);
  };
  const shot = async (name) => page.screenshot({ path: path.join(outDir, name + '.png') });

  const t0 = Date.now();
  await page.goto(url);
  await step('loading screen', async () => {
    await waitLine('the loading scene', (l) => l === 'trace: scene loaded 0 Loading', 60);
    await shot('1-loading');
  });
  await step('menu', async () => {
    await waitLine('the menu', (l) => l === 'trace: scene loaded 1 MainMenu', 60);
    console.log(`  first menu frame ${((Date.now() - t0) / 1000).toFixed(2)} s after the page was asked for`);
    await shot('2-menu');
  });
  await step('pictures of the loading screen and the menu', async () => {
    await page.waitForFunction(() => {
      try { return window.htModule.FS.stat('/shots/menu.png') && true; } catch (e) { return false; }
    }, null, { timeout: 60000 });
    for (const name of ['loading', 'menu']) await comparePicture(page, name);
  });
  await step('a finger on Play opens the character selection', async () => {
    await tapOn('Canvas/MainMenuPanel/BtnPlay');
    await waitLine('the character panel', (l) => l === 'trace: shown Canvas/CharacterPanel', 30);
  });
  await step('a finger on the character panel\'s Play opens the mode choice', async () => {
    await tapOn('Canvas/CharacterPanel/BtnPlay');
    await waitLine('the mode panel', (l) => l === 'trace: shown Canvas/GameTypePanel', 30);
  });
  await step('a finger on challenge mode opens the level selection', async () => {
    await tapOn('Canvas/GameTypePanel/BtnChallengeMode');
    await waitLine('the level panel', (l) => l === 'trace: shown Canvas/LevelSelectionPanel', 30);
    await shot('3-levels');
  });
  await step('a finger on level 1 loads the level', async () => {
    await tapOn('Canvas/LevelSelectionPanel/Level1');
    await waitLine('the level', (l) => l === 'trace: scene loaded 2 Challenge', 240);
    await shot('4-level');
  });
  let saved;
  await step('a finger on the stick moves the hero', async () => {
    const stick = rects['TouchControls/MoveStick'];
    // Standing at the spawning point first, untouched.
    await page.waitForTimeout(1500);
    logMark = log.length;
    const before = await waitLine('the hero', (l) => l.startsWith('where: Characters/Character1 '), 30);
    const cdp = await context.newCDPSession(page);
    const touch = (type, x, y) => cdp.send('Input.dispatchTouchEvent',
      { type, touchPoints: type === 'touchEnd' ? [] : [{ x, y, id: 1 }] });
    await touch('touchStart', stick.x, stick.y);
    for (let i = 1; i <= 10; ++i) await touch('touchMove', stick.x, stick.y - 4 * i);
    for (let i = 0; i < 30; ++i) { await touch('touchMove', stick.x + (i % 2), stick.y - 40); await page.waitForTimeout(100); }
    await touch('touchEnd');
    logMark = log.length;
    const after = await waitLine('the hero', (l) => l.startsWith('where: Characters/Character1 '), 30);
    const p = (l) => l.split(' ').slice(2).map(Number);
    const [a, b] = [p(before), p(after)];
    const moved = Math.hypot(b[0] - a[0], b[2] - a[2]);
    console.log(`  the hero went ${moved.toFixed(2)} m (${before.slice(7)} to ${after.slice(7)})`);
    if (!(moved > 1)) throw new Error('the hero did not move with the stick');
    await shot('5-moved');
    saved = await page.evaluate(() => new TextDecoder().decode(window.htModule.FS.readFile('/saves/prefs.json')));
    if (!/"level"/.test(saved)) throw new Error('no level in the saved progress: ' + saved);
  });
  await step('the save survives a reload', async () => {
    // The last save's write-back may still be under way.
    await page.waitForTimeout(500);
    log.length = 0;
    logMark = 0;
    await page.reload();
    await waitLine('the loading scene', (l) => l === 'trace: scene loaded 0 Loading', 60);
    const again = await page.evaluate(() => new TextDecoder().decode(window.htModule.FS.readFile('/saves/prefs.json')));
    if (again !== saved) throw new Error(`after the reload the save reads\n${again}\nnot\n${saved}`);
  });
  if (errors.length) throw new Error('errors were logged:\n  ' + errors.join('\n  '));
} catch (e) {
  failed = true;
  console.log('FAIL ' + e.message);
  console.log('the game\'s last lines:\n  ' + log.slice(-15).join('\n  '));
} finally {
  fs.writeFileSync(path.join(outDir, 'log.txt'), log.join('\n') + '\n');
  await browser.close();
  server.close();
}
process.exit(failed ? 1 : 0);

// The game's own picture against the stored one, as the native picture tests
// compare theirs: a channel may be off by a few steps and a few pixels outright.
async function comparePicture(page, name) {
  const got = Buffer.from(await page.evaluate((n) => Array.from(window.htModule.FS.readFile(`/shots/${n}.png`)), name));
  fs.writeFileSync(path.join(outDir, `picture-${name}.png`), got);
  const stored = path.join(pictures, `${name}.png`);
  if (process.env.HT_UPDATE_PICTURES === '1' || !fs.existsSync(stored)) {
    fs.mkdirSync(pictures, { recursive: true });
    fs.writeFileSync(stored, got);
    console.log(`  wrote ${stored}`);
    return;
  }
  const res = await page.evaluate(async ([a, b]) => {
    const load = (src) => new Promise((ok, fail) => { const i = new Image(); i.onload = () => ok(i); i.onerror = fail; i.src = src; });
    const [x, y] = await Promise.all([load(a), load(b)]);
    if (x.width !== y.width || x.height !== y.height) return { size: `${x.width}x${x.height} vs ${y.width}x${y.height}` };
    const px = (im) => { const c = document.createElement('canvas'); c.width = im.width; c.height = im.height;
      const g = c.getContext('2d'); g.drawImage(im, 0, 0); return g.getImageData(0, 0, im.width, im.height).data; };
    const [p, q] = [px(x), px(y)];
    let off = 0;
    for (let i = 0; i < p.length; i += 4)
      if (Math.max(Math.abs(p[i] - q[i]), Math.abs(p[i + 1] - q[i + 1]), Math.abs(p[i + 2] - q[i + 2])) > 8) ++off;
    return { off, n: p.length / 4 };
  }, ['data:image/png;base64,' + got.toString('base64'), 'data:image/png;base64,' + fs.readFileSync(stored).toString('base64')]);
  if (res.size) throw new Error(`picture ${name}: ${res.size}`);
  if (res.off > res.n * 0.01) throw new Error(`picture ${name}: ${res.off} of ${res.n} pixels differ (see ${outDir})`);
}
