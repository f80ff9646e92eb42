// Runs the demo's HotSyncs with a fixed clock and time zone and copies the
// data files they leave into OUT_DIR:
//
//   node demo_files.js OUT_DIR
//
// The build comes from VV_BINARY_DIR and VV_WINDOWS (as for hotsync_e2e.js).
// Three HotSyncs: the demo's inputs (desktop cards newer, a marked record
// file), then a card changed on the handheld, then an archived deletion on
// the handheld. Two builds given the same inputs must leave the same bytes.
'use strict';

const fs = require('node:fs');
const path = require('node:path');
const {spawnSync} = require('node:child_process');

process.env.TZ = 'CET-1';
const h = require('./e2e_helpers');

// The first HotSync's clock: VV_DEMO_T1 (two runs to compare get the
// same), else 2026-12-27 10:00:00 UTC. It must lie ahead of the real clock,
// which stamps the card file the conduit writes.
const T1 = Number(process.env.VV_DEMO_T1 || 1798365600);
const T2 = T1 + 2000;
const T3 = T1 + 4000;

function main() {
  const out = process.argv[2];
  if (!out) {
    process.stderr.write('usage: node demo_files.js OUT_DIR\n');
    return 2;
  }
  const cleanups = [];
  const t = {after: (fn) => cleanups.push(fn)};
  try {
    const env = h.makeEnvironment(t);
    const user = 'Ada Lovelace';
    const withClock = (now) => {
      env.env.HOTSYNC_NOW = String(now);
    };
    withClock(T1);
    h.ok(env.hotsync(['users', 'add', user]));
    env.userDir = env.userDirectory(user);
    h.ok(env.setupkit(['install', env.configFile]));

    const data = path.join(env.root, 'data');
    const gen = spawnSync('python3', [path.join(h.SOURCE_DIR, 'demo', 'make_demo_data.py'), data],
                          {encoding: 'latin1'});
    if (gen.status !== 0) throw new Error('make_demo_data.py: ' + gen.stderr);
    const handheld = path.join(env.root, 'handheld');
    const dudozod = path.join(env.root, 'Dudozod');
    h.ok(env.hotsync(['handheld', 'init', env.arg(handheld), '--user', user]));
    fs.mkdirSync(dudozod);
    const copy = (from, to) => {
      fs.copyFileSync(from, to);
      const st = fs.statSync(from);
      fs.utimesSync(to, st.atime, st.mtime);
    };
    copy(path.join(data, 'Vocab.pdb'), path.join(handheld, 'Vocab.pdb'));
    copy(path.join(data, 'Vocab.kkt'), path.join(dudozod, 'Vocab.kkt'));
    copy(path.join(data, 'Phrases.dat'), path.join(env.userDir, 'Phrases.dat'));
    env.setCardFile(path.join(dudozod, 'Vocab.kkt'));

    const logs = [];
    const sync = () => {
      const r = h.ok(env.hotsync(['sync', '--handheld', env.arg(handheld)]));
      logs.push(r.stdout);
    };
    sync();
    // Dudozod takes the installation mark off once the file is on the
    // handheld (as the demo does).
    h.clearInstallMark(path.join(env.userDir, 'Phrases.dat'));

    // A card changed on the handheld after the first HotSync.
    withClock(T2);
    const vocab = path.join(handheld, 'Vocab.pdb');
    const cards = h.readVocabPdb(vocab);
    cards[5].back = 'the fish\nthe fishes';
    cards[5].dirty = true;
    const offset = -new Date(T1 * 1000).getTimezoneOffset() * 60;
    h.writeVocabPdb(vocab, cards, T1 + offset + 1000);
    sync();

    // A phrase deleted on the handheld, to be archived on the desktop.
    withClock(T3);
    const phrasesFile = fs.readdirSync(handheld).find((n) => /^Phrases/.test(n));
    const phrases = h.readPdb(path.join(handheld, phrasesFile));
    const doomed = phrases.records[1].entry.attributes;
    doomed.delete = true;
    doomed.dirty = true;
    doomed.lowest4bits |= 0x08;  // archive it
    fs.writeFileSync(path.join(handheld, phrasesFile), phrases.serialize());
    sync();

    fs.mkdirSync(out, {recursive: true});
    const files = h.dataFiles(h.snapshot([handheld, env.userDir, dudozod]));
    const lines = [];
    for (const p of Object.keys(files).sort()) {
      const rel = path.relative(env.root, p).replace(/[\\/]/g, '__');
      fs.copyFileSync(p, path.join(out, rel));
      lines.push(files[p] + '  ' + rel);
    }
    fs.writeFileSync(path.join(out, 'files.sha256'), lines.join('\n') + '\n');
    fs.writeFileSync(path.join(out, 'logs.txt'), logs.join('\n----\n'));
    process.stdout.write(lines.join('\n') + '\n');
    return 0;
  } finally {
    for (const fn of cleanups) fn();
  }
}

process.exitCode = main();
