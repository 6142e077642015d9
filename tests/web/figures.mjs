// Figures of the web build, for a person to read (not a test):
//   node figures.mjs WEB_BUILD_DIR [NATIVE_BINARY]
// - the sizes of herotrials.wasm, .js and .data, raw and gzip'd;
// - seconds from asking for the page to the first frame of the game and of
//   the menu, in headless Chromium (software drawing, SwiftShader);
// - frames per second of challenge level 9 at 390x844 in that Chromium, and
//   in the machine's build drawing in software too (Mesa's llvmpipe);
// - game-logic time per frame, headless: the wasm build under node / native.
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import zlib from 'node:zlib';
import { execFileSync, spawnSync } from 'node:child_process';
import { createRequire } from 'node:module';

const [buildDir, nativeArg] = process.argv.slice(2);
const here = path.dirname(new URL(import.meta.url).pathname);
const native = nativeArg || path.resolve(here, '../../build/herotrials');
const cache = process.env.HT_WEB_CACHE ||
  path.join(process.env.XDG_CACHE_HOME || path.join(process.env.HOME || '/', '.cache'), 'herotrials-web');
const level9 = '{"level": 9, "levelUnlock": 10, "itemselected": 1, "rateUs": 1}';
const mb = (n) => (n / 1e6).toFixed(2) + ' MB';

let total = 0;
for (const f of ['herotrials.wasm', 'herotrials.js', 'herotrials.data']) {
  const raw = fs.readFileSync(path.join(buildDir, f));
  const gz = zlib.gzipSync(raw, { level: 9 }).length;
  total += gz;
  console.log(`${f.padEnd(16)} ${mb(raw.length).padStart(9)} raw ${mb(gz).padStart(9)} gzip'd`);
}
console.log(`first load        ${mb(total).padStart(9)} gzip'd (goal: at most 3 MB)`);

// ---- headless game logic: the same runs, timed; a run of 0 frames is the start-up to take off ----
const tmp = fs.mkdtempSync('/tmp/ht-figures-');
function timed(cmd, args, dir) {
  fs.rmSync(dir, { recursive: true, force: true });
  fs.mkdirSync(dir, { recursive: true });
  fs.writeFileSync(path.join(dir, 'prefs.json'), level9);
  const t = process.hrtime.bigint();
  const r = spawnSync(cmd, args.concat(['--data-dir', dir]), { stdio: ['ignore', 'ignore', 'inherit'] });
  if (r.status !== 0) throw new Error(`${cmd} exited with ${r.status}`);
  return Number(process.hrtime.bigint() - t) / 1e9;
}
const frames = 3000;
const logic = (cmd, pre) => {
  const run = (n) => timed(cmd, pre.concat(['--headless', '--scene', 'Challenge', '--frames', String(n)]), path.join(tmp, 'd'));
  const best = (n) => Math.min(run(n), run(n), run(n));
  return (best(frames) - best(0)) / frames * 1000;
};
if (fs.existsSync(native)) {
  const n = logic(native, []);
  const w = logic(process.execPath, [path.join(here, 'node-run.cjs'), buildDir]);
  console.log(`game logic, level 9, headless: native ${n.toFixed(3)} ms/frame, wasm under node ${w.toFixed(3)} ms/frame, ratio ${(w / n).toFixed(2)} (goal: at most 2.5)`);
  // The machine's build in a 390x844 window drawing with llvmpipe.
  const d = path.join(tmp, 'n');
  fs.mkdirSync(d, { recursive: true });
  fs.writeFileSync(path.join(d, 'prefs.json'), level9);
  const out = execFileSync(native, ['--window', '390x844', '--mute', '--stats', '--scene', 'Challenge', '--seconds', '12', '--data-dir', d],
    { env: { ...process.env, SDL_VIDEODRIVER: 'offscreen' }, stdio: ['ignore', 'pipe', 'ignore'] }).toString();
  const fps = out.split('\n').filter((l) => l.startsWith('stats: fps ')).map((l) => Number(l.split(' ')[2]));
  console.log(`level 9 at 390x844, native, llvmpipe: ${fps.slice(2, -1).length ? median(fps.slice(2, -1)).toFixed(1) : '?'} fps`);
}

// ---- Chromium ----
let chromium;
try { chromium = createRequire(path.join(cache, 'node', 'x.js'))('playwright-core').chromium; } catch (e) {
  console.log('no playwright-core: no browser figures (scripts/setup-web installs it)');
  process.exit(0);
}
const types = { '.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm', '.data': 'application/octet-stream' };
const server = http.createServer((req, res) => {
  const file = path.join(buildDir, path.normalize(new URL(req.url, 'http://x').pathname.slice(1) || 'index.html'));
  if (!fs.existsSync(file)) { res.writeHead(404); res.end(); return; }
  res.writeHead(200, { 'Content-Type': types[path.extname(file)] || 'application/octet-stream' });
  fs.createReadStream(file).pipe(res);
});
await new Promise((ok) => server.listen(0, '127.0.0.1', ok));
const url = `http://127.0.0.1:${server.address().port}/index.html`;
const browser = await chromium.launch({
  executablePath: '/usr/bin/chromium', headless: false,
  args: ['--headless=new', '--use-gl=angle', '--use-angle=swiftshader', '--enable-unsafe-swiftshader', '--no-sandbox', '--mute-audio'],
});
async function open(run) {
  const context = await browser.newContext({ viewport: { width: 390, height: 844 }, deviceScaleFactor: 1, hasTouch: true, isMobile: true });
  const page = await context.newPage();
  const lines = [];
  page.on('console', (m) => lines.push([Date.now(), m.text()]));
  await page.addInitScript((r) => { window.htRun = r; }, run);
  return { page, lines, context };
}
const until = async (lines, text, s) => {
  for (let i = 0; i < s * 10; ++i) {
    const hit = lines.find(([, l]) => l === text);
    if (hit) return hit[0];
    await new Promise((ok) => setTimeout(ok, 100));
  }
  throw new Error('no ' + text);
};
{
  const { page, lines, context } = await open({ args: ['--trace'] });
  const t0 = Date.now();
  await page.goto(url);
  const first = await until(lines, 'trace: scene loaded 0 Loading', 60);
  const menu = await until(lines, 'trace: scene loaded 1 MainMenu', 60);
  console.log(`Chromium: first game frame ${((first - t0) / 1000).toFixed(2)} s, first menu frame ${((menu - t0) / 1000).toFixed(2)} s (the loading screen itself lasts 5 s)`);
  await context.close();
}
{
  const { page, lines, context } = await open({ args: ['--data-dir', '/figures', '--stats', '--scene', 'Challenge', '--seconds', '14'],
                                               files: { '/figures/prefs.json': level9 } });
  await page.goto(url);
  for (let i = 0; i < 600 && !lines.some(([, l]) => l.startsWith('stats: fps') && lines.filter(([, x]) => x.startsWith('stats: fps')).length > 8); ++i)
    await new Promise((ok) => setTimeout(ok, 100));
  const fps = lines.filter(([, l]) => l.startsWith('stats: fps ')).map(([, l]) => Number(l.split(' ')[2]));
  console.log(`level 9 at 390x844, Chromium, SwiftShader: ${fps.length > 3 ? median(fps.slice(2)).toFixed(1) : '?'} fps`);
  await context.close();
}
await browser.close();
server.close();
fs.rmSync(tmp, { recursive: true, force: true });

function median(v) {
  const s = [...v].sort((a, b) => a - b);
  return s[Math.floor(s.length / 2)];
}
