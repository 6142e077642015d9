// Runs the web build headless under node with the arguments of the machine's
// program: node node-run.cjs BUILD_DIR ARGS... A --script FILE is copied into
// the module's file system at the same path first. The log goes to stdout and
// the exit status is the game's.
'use strict';
const fs = require('fs');
const path = require('path');

const [buildDir, ...args] = process.argv.slice(2);
const create = require(path.resolve(buildDir, 'herotrials.js'));
const at = args.indexOf('--script');
const script = at >= 0 ? args[at + 1] : null;
const dd = args.indexOf('--data-dir');
const dataDir = dd >= 0 ? args[dd + 1] : null;

let out = [];
const flush = () => { if (out.length) { fs.writeSync(1, out.join('\n') + '\n'); out = []; } };
create({
  arguments: args,
  // The .data file beside the script, read from disk.
  locateFile: (name) => path.resolve(buildDir, name),
  // Node's fetch takes no file paths, which emscripten 3.1.6 tries first.
  wasmBinary: fs.readFileSync(path.resolve(buildDir, 'herotrials.wasm')),
  print: (line) => { out.push(line); if (out.length > 4096) flush(); },
  printErr: (line) => { flush(); process.stderr.write(line + '\n'); },
  // The script, and the files of the data folder, as the module's own.
  preRun: [(m) => {
    if (script) {
      m.FS.mkdirTree(path.dirname(script));
      m.FS.writeFile(script, fs.readFileSync(script));
    }
    if (dataDir && fs.existsSync(dataDir)) {
      m.FS.mkdirTree(dataDir);
      for (const f of fs.readdirSync(dataDir))
        if (fs.statSync(path.join(dataDir, f)).isFile())
          m.FS.writeFile(path.join(dataDir, f), fs.readFileSync(path.join(dataDir, f)));
    }
  }],
  onExit: (code) => { flush(); process.exitCode = code; },
}).catch((e) => {
  flush();
  if (e && e.name === 'ExitStatus') { process.exitCode = e.status; return; }
  process.stderr.write('node-run: ' + (e && e.stack || e) + '\n');
  process.exitCode = 1;
});
process.on('exit', flush);
