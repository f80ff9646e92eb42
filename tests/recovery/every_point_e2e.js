// End-to-end: whole HotSyncs stopped at every call by which the hotsync
// program changes a file. A preloaded library (file_fault_shim) counts the
// program's file-changing calls; at the n-th one it kills the program
// before the call (kill) or fails the call with EIO (fail). For every point
// of each scenario the world is set up afresh, the HotSync runs stopped
// there, then one clean HotSync runs, and both sides must hold what an
// uninterrupted HotSync leaves: the same cards, nothing lost or doubled, no
// empty data file, no temporary file left behind. A stopped HotSync that
// tells of success must have done all its work.
//
// Every point runs when VV_EVERY_POINT=1; otherwise every VV_POINT_STEP-th
// point (default 3, the last point always), so that the suite stays quick.
// VV_FAULT_SHIM names the library (set by CTest); VV_SOURCE_DIR and
// VV_BINARY_DIR as for the other end-to-end tests. Native build only.
// VV_FAULT_TRACE=<file> appends the counted calls of each scenario to it.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const h = require('../e2e/e2e_helpers');

process.env.TZ = 'CET-1';

const SHIM = process.env.VV_FAULT_SHIM;
const STEP = process.env.VV_EVERY_POINT === '1' ? 1 : Number(process.env.VV_POINT_STEP || 3);

const WORDS = [
  {category: 0, front: 'der, die, das', back: 'the', value: 1},
  {category: 0, front: 'ein, eine', back: 'a, an', value: 0},
  {category: 0, front: 'und', back: 'and', value: 2},
];
const CARDS = [
  {category: 1, front: 'der Hund', back: 'the dog', value: 3},
  {category: 2, front: 'das Brot', back: 'the bread', value: 5},
  {category: 0, front: 'danke', back: 'thank you', value: 4},
];

// A product record file, parsed so that its records can be changed in
// place: attribute words, the blocks between, and the record bodies.
function readDat(file) {
  const data = fs.readFileSync(file);
  const count = data.readUInt32BE(0) & 0x7fffffff;
  const words = [];
  for (let i = 0; i < count; ++i) words.push(data.readUInt32BE(4 + 4 * i));
  const blocksAt = 4 + 4 * count;
  let pos = blocksAt + 276 + 16;
  const bodies = [];
  for (let i = 0; i < count; ++i) {
    const start = pos;
    pos += 5;
    for (let k = 0; k < 2; ++k) pos += 2 + data.readUInt16BE(pos);
    bodies.push(data.subarray(start, pos));
  }
  return {head: data.readUInt32BE(0) & 0x80000000, words,
          blocks: data.subarray(blocksAt, blocksAt + 292), bodies, tail: data.subarray(pos)};
}

function writeDat(file, dat) {
  const count = Buffer.alloc(4);
  count.writeUInt32BE((dat.head | dat.words.length) >>> 0);
  const words = Buffer.alloc(4 * dat.words.length);
  dat.words.forEach((w, i) => words.writeUInt32BE(w >>> 0, 4 * i));
  fs.writeFileSync(file, Buffer.concat([count, words, dat.blocks, ...dat.bodies, dat.tail]));
}

function datBody(card) {
  const head = Buffer.alloc(5);
  head.writeUInt32BE(Date.UTC(2026, 10, 20, 18, 0) / 1000, 0);
  head[4] = card.value;
  const parts = [head];
  for (const text of [card.front, card.back]) {
    const t = Buffer.from(text, 'utf8');
    const l = Buffer.alloc(2);
    l.writeUInt16BE(t.length);
    parts.push(l, t);
  }
  return Buffer.concat(parts);
}

// Everything a HotSync decides, without what may differ between equal
// outcomes (record IDs, file times): each handheld database's records with
// their categories and flags, each desktop file's cards, the card file's
// cards, the install queue.
function outcome(world) {
  const state = {handheld: {}, desktop: {}};
  for (const name of fs.readdirSync(world.handheld).sort()) {
    if (!/\.(pdb|prc)$/.test(name)) continue;
    const db = h.readPdb(path.join(world.handheld, name));
    // A card copied from the card file takes the copy's time.
    const skip = name === 'Vocab.pdb' ? 4 : 0;
    state.handheld[name] = db.records.map((r) =>
      [Buffer.from(r.data).subarray(skip).toString('hex'), r.entry.attributes.lowest4bits,
       !!r.entry.attributes.dirty, !!r.entry.attributes.delete]).map(String).sort();
  }
  for (const name of fs.readdirSync(world.userDir).sort()) {
    if (!/\.(dat|ARC)$/.test(name)) continue;
    const dat = readDat(path.join(world.userDir, name));
    state.desktop[name] = dat.bodies.map((b, i) =>
      b.toString('hex') + ' ' + (dat.words[i] >>> 24).toString(16)).sort();
  }
  if (world.cardFile) {
    state.cardFile = h.readCardFile(world.cardFile).map((c) => JSON.stringify(c)).sort();
  }
  state.queue = h.ok(world.hotsync(['queue', '--user', world.user])).stdout;
  return state;
}

// Data files left empty and temporary files left behind anywhere below the
// world's folders.
function leftovers(world) {
  const found = [];
  const walk = (dir) => {
    if (!fs.existsSync(dir)) return;
    for (const name of fs.readdirSync(dir)) {
      const p = path.join(dir, name);
      const st = fs.statSync(p);
      if (st.isDirectory()) { walk(p); continue; }
      if (/\.(new|tmp)$|\.(new|tmp)\./i.test(name)) found.push('temporary ' + p);
      if (st.size === 0 && /\.(pdb|prc|dat|kkt|bak|BAK|ARC|ini)$/.test(name)) {
        found.push('empty ' + p);
      }
    }
  };
  for (const dir of [world.handheld, world.home, world.cardDir]) walk(dir);
  return found;
}

// A user with the conduit installed and a handheld, in a folder that is
// set up once and then restored before every run.
function baseWorld(t, user) {
  const env = h.makeEnvironment(t);
  const base = Math.floor(Date.now() / 1000);
  const world = {
    ...env, user, base,
    hotsync: env.hotsync.bind(env),
    at(offset) { env.env.HOTSYNC_NOW = String(base + offset); },
    local(offset) { return h.localOf(base + offset); },
  };
  world.at(0);
  h.ok(world.hotsync(['users', 'add', user]));
  world.userDir = env.userDirectory.call(env, user);
  h.ok(env.setupkit(['install', env.configFile]));
  world.handheld = path.join(env.root, 'handheld');
  h.ok(world.hotsync(['handheld', 'init', world.handheld, '--user', user]));
  world.cardDir = path.join(env.root, 'Dudozod');
  world.sync = (extra, v) => h.run('hotsync', ['sync', '--handheld', world.handheld, ...(v ? ['-v'] : [])],
                                {cwd: env.root, env: {...env.env, ...(extra || {})}});
  return world;
}

function withCardFile(world, cards) {
  world.cardFile = path.join(world.cardDir, 'Vocab.kkt');
  fs.mkdirSync(world.cardDir, {recursive: true});
  h.writeCardFile(world.cardFile, cards);
  h.setMtime(world.cardFile, Date.UTC(2026, 10, 25, 12, 0) / 1000);
  h.ok(world.hotsync(['registry', '--card-file', world.cardFile]));
}

// A card database paired with its record file, then a card changed on the
// handheld (flagged) and another in the record file (its modified bit), and
// when asked a new desktop record without a record ID.
function changedOnBothSides(t, newRecord) {
  const world = baseWorld(t, 'Ada');
  const pdb = path.join(world.handheld, 'Grammar.pdb');
  h.writeVocabPdb(pdb, WORDS, h.localDate(2026, 12, 2, 8, 0), 'Grammar');
  h.ok(world.sync());
  world.at(1000);
  h.ok(world.sync());
  const cards = h.readVocabPdb(pdb);
  cards[0].back = 'the (definite)';
  cards[0].dirty = true;
  h.writeVocabPdb(pdb, cards, world.local(1500), 'Grammar');
  const file = path.join(world.userDir, 'Grammar.dat');
  const dat = readDat(file);
  dat.bodies[2] = datBody({front: 'und', back: 'and, plus', value: 2});
  dat.words[2] = (dat.words[2] | 0x40000000) >>> 0;
  if (newRecord) {
    dat.words.push(0x40000000);
    dat.bodies.push(datBody({front: 'oder', back: 'or', value: 0}));
  }
  writeDat(file, dat);
  return world;
}

// A card database paired with its record file, then a card deleted on the
// handheld and, when asked, another deleted there to be archived.
function deletedOnTheHandheld(t, archived) {
  const world = baseWorld(t, 'Ada');
  const pdb = path.join(world.handheld, 'Grammar.pdb');
  h.writeVocabPdb(pdb, WORDS, h.localDate(2026, 12, 2, 8, 0), 'Grammar');
  h.ok(world.sync());
  world.at(1000);
  h.ok(world.sync());
  const db = h.readPdb(pdb);
  if (archived) {
    db.records[0].entry.attributes.delete = true;
    db.records[0].entry.attributes.dirty = true;
    db.records[0].entry.attributes.archive = true;
  }
  db.records[2].entry.attributes.delete = true;
  db.records[2].entry.attributes.dirty = true;
  db.header.modificationDate.value = new Date(world.local(1500) * 1000);
  fs.writeFileSync(pdb, db.serialize());
  return world;
}

// The scenarios: each sets up its world up to the HotSync under test, which
// runs at time 2000.
const SCENARIOS = {
  'the card file copied to the handheld'(t) {
    const world = baseWorld(t, 'Ada');
    h.writeVocabPdb(path.join(world.handheld, 'Vocab.pdb'), CARDS, h.localDate(2026, 12, 1, 9, 30));
    withCardFile(world, CARDS);
    h.ok(world.sync());
    world.at(1000);
    h.ok(world.sync());
    const cards = h.readCardFile(world.cardFile);
    cards[0].back = 'the dog\nthe hound';
    cards.push({front: 'die Katze', back: 'the cat', value: 2});
    h.writeCardFile(world.cardFile, cards);
    h.setMtime(world.cardFile, world.base + 1500);
    return world;
  },
  'the handheld cards copied to the card file'(t) {
    const world = baseWorld(t, 'Ada');
    const pdb = path.join(world.handheld, 'Vocab.pdb');
    h.writeVocabPdb(pdb, CARDS, h.localDate(2026, 12, 1, 9, 30));
    withCardFile(world, CARDS);
    h.ok(world.sync());
    world.at(1000);
    h.ok(world.sync());
    const cards = h.readVocabPdb(pdb);
    cards[1].back = 'the bread\nthe loaf';
    cards[1].dirty = true;
    h.writeVocabPdb(pdb, cards, world.local(1500));
    return world;
  },
  'a record file changed on both sides in a fast HotSync'(t) {
    return changedOnBothSides(t, false);
  },
  'a record file with a new desktop record in a fast HotSync'(t) {
    return changedOnBothSides(t, true);
  },
  'a record deleted on the handheld in a fast HotSync'(t) {
    return deletedOnTheHandheld(t, false);
  },
  'records deleted and archived on the handheld in a fast HotSync'(t) {
    return deletedOnTheHandheld(t, true);
  },
  'a first HotSync makes the desktop files and installs a queued file'(t) {
    const world = baseWorld(t, 'Ada');
    h.writeVocabPdb(path.join(world.handheld, 'Grammar.pdb'), WORDS,
                    h.localDate(2026, 12, 2, 8, 0), 'Grammar');
    const queued = path.join(world.root, 'DatebookDB.pdb');
    fs.copyFileSync(path.join(h.SOURCE_DIR, 'tests', 'e2e', 'fixtures', 'DatebookDB.pdb'), queued);
    h.ok(world.hotsync(['queue', '--user', world.user, queued]));
    return world;
  },
};

// Saves the world's folder beside it, and restores it before each run, so
// that every path the programs stored stays right.
function keep(world) {
  const saved = world.root + '.saved';
  fs.cpSync(world.root, saved, {recursive: true, preserveTimestamps: true});
  process.on('exit', () => fs.rmSync(saved, {recursive: true, force: true}));
  return () => {
    fs.rmSync(world.root, {recursive: true, force: true});
    fs.cpSync(saved, world.root, {recursive: true, preserveTimestamps: true});
  };
}

function armed(n, mode, countFile) {
  const asan = process.env.ASAN_OPTIONS ? process.env.ASAN_OPTIONS + ':' : '';
  return {LD_PRELOAD: SHIM, VV_FAULT_AT: String(n), VV_FAULT_MODE: mode,
          VV_FAULT_COUNT: countFile,
          // The sanitizers' runtime would refuse a library loaded before it.
          ASAN_OPTIONS: asan + 'verify_asan_link_order=0'};
}

// Still wrong after a stop between the handheld's save and the desktop's,
// in the slow HotSync that follows: a new desktop record that the handheld
// took is doubled (the record without an ID is added again), and a record
// archived on the handheld is not archived but comes back to it.
const KNOWN = {
  'a record file with a new desktop record in a fast HotSync':
      'a new desktop record is doubled after a stop between the two saves',
  'records deleted and archived on the handheld in a fast HotSync':
      'a record archived on the handheld comes back after a stop between the two saves',
};

for (const [name, setUp] of Object.entries(SCENARIOS)) {
  test(name + ': stopped at every point, then repaired',
       {skip: !SHIM && 'no VV_FAULT_SHIM', todo: KNOWN[name]}, (t) => {
    const world = setUp(t);
    const restore = keep(world);
    const countFile = world.root + '.count';
    t.after(() => fs.rmSync(countFile, {force: true}));

    // The uninterrupted HotSync and the clean one after it.
    world.at(2000);
    const counting = armed(0, 'kill', countFile);
    if (process.env.VV_FAULT_TRACE) counting.VV_FAULT_TRACE = process.env.VV_FAULT_TRACE;
    h.ok(world.sync(counting));
    const points = Number(fs.readFileSync(countFile, 'latin1'));
    assert.ok(points > 10, 'the saves were counted: ' + points);
    world.at(3000);
    h.ok(world.sync());
    const expected = outcome(world);
    assert.deepEqual(leftovers(world), []);

    const chosen = [];
    for (let n = 1; n <= points; n += STEP) chosen.push(n);
    if (chosen[chosen.length - 1] !== points) chosen.push(points);
    const failures = [];
    for (const mode of ['kill', 'fail']) {
      for (const n of chosen) {
        restore();
        world.at(2000);
        const stopped = world.sync(armed(n, mode, countFile));
        const where = mode + ' at ' + n + ' of ' + points;
        if (stopped.status === 0) {
          // A HotSync that tells of success despite the failure must have
          // done its work.
          try {
            assert.deepEqual(outcome(world), expected);
          } catch (e) {
            failures.push(where + ': the stopped HotSync told of success: ' + e.message);
          }
        }
        world.at(3000);
        const clean = world.sync({}, true);
        if (clean.status !== 0) {
          failures.push(where + ': the clean HotSync failed:\n' + clean.stdout + clean.stderr);
          continue;
        }
        try {
          assert.deepEqual(outcome(world), expected);
          assert.deepEqual(leftovers(world), []);
        } catch (e) {
          failures.push(where + ': ' + e.message + '\n' + clean.stdout);
        }
      }
    }
    assert.deepEqual(failures, [], failures.join('\n\n'));
  });
}
