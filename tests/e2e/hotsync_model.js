// Whole HotSyncs against a model, over generated days of edits and
// HotSyncs killed at a random moment:
// - the card database: edits on the handheld, in Dudozod's card file, on
//   both or on neither, and HotSyncs that "Do nothing". After every HotSync
//   that completes, both sides hold exactly the cards the model says: the
//   side changed since the last HotSync that decided wins, the newer one
//   when both changed; nothing else is lost or invented.
// - a record database paired with a product record file: cards changed,
//   added and deleted on the handheld and on the desktop (on different
//   cards). After every HotSync that completes, both sides hold every
//   change of both.
//
// VV_MODEL_SCENARIOS (default 8, 1 under Wine) and VV_MODEL_SEED choose the
// scenarios; a failure names its seed and round, so it can be run again.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const {spawn} = require('node:child_process');
const h = require('./e2e_helpers');

process.env.TZ = 'CET-1';

const WINDOWS = process.env.VV_WINDOWS === '1';
const SCENARIOS = Number(process.env.VV_MODEL_SCENARIOS || (WINDOWS ? 1 : 8));
const FIRST_SEED = Number(process.env.VV_MODEL_SEED || 1);
// Under Wine every HotSync takes a second or more: fewer days there.
const ROUNDS = WINDOWS ? 5 : 10;
// HotSyncs killed at a random moment (natively, with VV_MODEL_KILLS=1):
// where a kill lands is not repeatable, so the suite leaves them out and
// the recovery sweep kills at every point instead.
const KILLS = !WINDOWS && process.env.VV_MODEL_KILLS === '1';
const WORDS = ['Hund', 'Katze', 'Maus', 'Brot', 'K\u00e4se', 'Apfel', 'gehen',
               'laufen', 'sch\u00f6n', 'gr\u00fcn', 'Stra\u00dfe', 'danke'];

// A small deterministic generator (mulberry32), so that a seed names a run.
function generator(seed) {
  let a = seed >>> 0;
  const next = () => {
    a = (a + 0x6D2B79F5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
  return {
    below: (n) => Math.floor(next() * n),
    chance: (p) => next() < p,
    word() { return WORDS[this.below(WORDS.length)] + ' ' + this.below(100); },
  };
}

const texts = (cards) => cards.map((c) => [c.front, c.back, c.value]);

// One user's edits of a card list: a changed text or value, a new card,
// a card removed (never the last one: a card file without cards is not
// copied over a handheld that has some).
function edit(cards, random) {
  const out = cards.map((c) => ({...c}));
  const changes = 1 + random.below(3);
  for (let i = 0; i < changes; ++i) {
    const kind = random.below(4);
    if (kind === 0 || out.length === 0) {
      out.push({front: random.word(), back: random.word(), value: random.below(6)});
    } else if (kind === 1 && out.length > 1) {
      out.splice(random.below(out.length), 1);
    } else if (kind === 2) {
      out[random.below(out.length)].back = random.word();
    } else {
      out[random.below(out.length)].value = random.below(6);
    }
  }
  return out;
}

function vocabFile(handheld) {
  for (const name of fs.readdirSync(handheld)) {
    if (!name.endsWith('.pdb')) continue;
    const file = path.join(handheld, name);
    if (h.readPdb(file).header.name === 'Vocab') return file;
  }
  return null;
}

function writeHandheld(handheld, cards, modifiedLocal) {
  const file = vocabFile(handheld) || path.join(handheld, 'Vocab.pdb');
  // The handheld keeps each card's unique ID and category; a new card gets
  // an ID of its own.
  const old = fs.existsSync(file) ? h.readVocabPdb(file) : [];
  let uid = old.reduce((m, c) => Math.max(m, c.uid), 0x100000) + 1;
  const withIds = cards.map((c, i) => ({
    category: old[i] ? old[i].category : 0,
    ...c,
    uid: c.uid || (old[i] && old[i].front === c.front ? old[i].uid : uid++),
    time: undefined,
  }));
  h.writeVocabPdb(file, withIds, modifiedLocal);
}

function readHandheld(handheld) {
  const file = vocabFile(handheld);
  return file ? h.readVocabPdb(file).map((c) => ({front: c.front, back: c.back, value: c.value}))
              : null;
}

function readDesktop(cardFile) {
  return h.readCardFile(cardFile).map((c) => ({front: c.front, back: c.back, value: c.value}));
}

// Starts a HotSync and kills it after a moment; resolves when it is gone.
function killedSync(env, handheld, delayMs) {
  return new Promise((resolve) => {
    const child = spawn(path.join(process.env.VV_BINARY_DIR, 'bin', 'hotsync'),
                        ['sync', '--handheld', handheld],
                        {cwd: env.root, env: env.env, stdio: 'ignore'});
    const timer = setTimeout(() => child.kill('SIGKILL'), delayMs);
    child.on('exit', () => {
      clearTimeout(timer);
      resolve();
    });
  });
}

async function scenario(t, seed) {
  const random = generator(seed);
  const env = h.makeEnvironment(t);
  const user = 'Ada Lovelace';
  const base = Math.floor(Date.UTC(2027, 0, 4, 8, 0) / 1000);
  h.ok(env.hotsync(['users', 'add', user]));
  h.ok(env.setupkit(['install', env.configFile]));
  const handheld = path.join(env.root, 'handheld');
  const cardFile = path.join(env.root, 'Dudozod', 'Vocab.kkt');
  h.ok(env.hotsync(['handheld', 'init', env.arg(handheld), '--user', user]));
  fs.mkdirSync(path.dirname(cardFile), {recursive: true});

  // Day 0: the handheld holds its cards, the desktop a card file of its own
  // written later: the first HotSync takes the newer card file.
  let model = edit([{front: 'Anfang', back: 'start', value: 1}], random);
  writeHandheld(handheld, edit(model, random), h.localOf(base - 7200));
  h.writeCardFile(cardFile, model);
  h.setMtime(cardFile, base - 3600);
  env.setCardFile(cardFile);

  for (let round = 0; round <= ROUNDS; ++round) {
    const now = base + round * 86400;
    const where = `seed ${seed}, round ${round}`;
    let expectNothing = false;
    if (round > 0) {
      const kind = random.below(5);  // 0 handheld, 1 desktop, 2 both, 3 none, 4 do nothing
      const handheldFirst = random.chance(0.5);
      const earlier = now - 7200;
      const later = now - 3600;
      let handheldCards = null;
      let desktopCards = null;
      if (kind === 0 || kind === 2) handheldCards = edit(model, random);
      if (kind === 1 || kind === 2) desktopCards = edit(model, random);
      if (handheldCards) {
        writeHandheld(handheld, handheldCards,
                      h.localOf(kind === 2 && !handheldFirst ? later : earlier));
      }
      if (desktopCards) {
        h.writeCardFile(cardFile, desktopCards);
        h.setMtime(cardFile, kind === 2 && handheldFirst ? later : earlier);
      }
      if (kind === 2) model = handheldFirst ? desktopCards : handheldCards;
      else if (kind === 0) model = handheldCards;
      else if (kind === 1) model = desktopCards;
      expectNothing = kind === 3;
      if (kind === 4) {
        // "Do nothing" changes nothing and loses nothing: the edit is still
        // there for the HotSync after it.
        model = edit(model, random);
        writeHandheld(handheld, model, h.localOf(earlier));
        env.env.HOTSYNC_NOW = String(now - 1800);
        const before = h.snapshot([handheld, path.dirname(cardFile)]);
        h.ok(env.hotsync(['sync', '--handheld', env.arg(handheld), '--mode', 'nothing']));
        assert.deepEqual(h.dataFiles(h.snapshot([handheld, path.dirname(cardFile)])),
                         h.dataFiles(before), where + ': "Do nothing" changed a file');
      }
    }
    env.env.HOTSYNC_NOW = String(now);
    if (KILLS && round > 0 && random.chance(0.4)) {
      await killedSync(env, env.arg(handheld), 2 + random.below(60));
    }
    const out = env.hotsync(['sync', '--handheld', env.arg(handheld)]);
    assert.equal(out.status, 0, where + ':\n' + out.stdout + out.stderr);
    if (expectNothing) assert.match(out.stdout, /Nothing to do/, where);
    assert.deepEqual(texts(readHandheld(handheld)), texts(model),
                     where + ': the handheld\n' + out.stdout);
    assert.deepEqual(texts(readDesktop(cardFile)), texts(model),
                     where + ': the card file\n' + out.stdout);
  }
}

// ---- a record database and its product record file ---------------------

// The product record file: count, attribute words, category area, four
// settings words, then each card's time, value and two UTF-8 texts.
function readProductFile(file) {
  const data = fs.readFileSync(file);
  const count = data.readUInt32BE(0) & 0x7fffffff;
  const head = data.subarray(4 + 4 * count, 4 + 4 * count + 292);
  let pos = 4 + 4 * count + 292;
  const cards = [];
  for (let i = 0; i < count; ++i) {
    const word = data.readUInt32BE(4 + 4 * i);
    const card = {attributes: word >>> 24, id: word & 0xffffff,
                  time: data.readUInt32BE(pos), value: data[pos + 4]};
    pos += 5;
    for (const key of ['front', 'back']) {
      const n = data.readUInt16BE(pos);
      card[key] = data.subarray(pos + 2, pos + 2 + n).toString('utf8');
      pos += 2 + n;
    }
    cards.push(card);
  }
  return {first: data.readUInt32BE(0) & 0x80000000, head, cards};
}

function writeProductFile(file, product) {
  const parts = [];
  const count = Buffer.alloc(4);
  count.writeUInt32BE((product.first | product.cards.length) >>> 0);
  parts.push(count);
  for (const c of product.cards) {
    const w = Buffer.alloc(4);
    w.writeUInt32BE(((c.attributes << 24) | c.id) >>> 0);
    parts.push(w);
  }
  parts.push(product.head);
  for (const c of product.cards) {
    const b = Buffer.alloc(5);
    b.writeUInt32BE(c.time, 0);
    b[4] = c.value;
    parts.push(b);
    for (const text of [c.front, c.back]) {
      const t = Buffer.from(text, 'utf8');
      const l = Buffer.alloc(2);
      l.writeUInt16BE(t.length);
      parts.push(l, t);
    }
  }
  fs.writeFileSync(file, Buffer.concat(parts));
}

const sorted = (cards) => texts(cards).map((c) => JSON.stringify(c)).sort();

function handheldWords(file) {
  return h.readPdb(file).records.filter((r) => !r.entry.attributes.delete);
}

// Edits of the handheld database as its application makes them: changed
// and new cards marked dirty, deleted ones marked deleted.
function editHandheldWords(file, uids, random) {
  const db = h.readPdb(file);
  let next = db.records.reduce((m, r) => Math.max(m, r.entry.uniqueId), 0x300000) + 1;
  for (const r of db.records) {
    if (r.entry.attributes.delete || !uids.has(r.entry.uniqueId)) continue;
    const kind = random.below(4);
    if (kind === 0) {
      r.entry.attributes.delete = true;
      r.entry.attributes.dirty = true;
    } else if (kind === 1) {
      const card = h.parseCardRecord(r.data);
      card.back = random.word();
      r.data = h.cardRecord(card);
      r.entry.attributes.dirty = true;
    }
  }
  if (random.chance(0.6)) {
    const r = new h.RawPdbRecord();
    r.data = h.cardRecord({front: random.word(), back: random.word(), value: random.below(6)});
    r.entry.attributes.dirty = true;
    r.entry.uniqueId = next++;
    db.records.push(r);
  }
  fs.writeFileSync(file, db.serialize());
}

// Edits of the desktop file as the desktop program makes them: changed
// cards marked modified, new ones with ID 0, deleted ones marked deleted.
function editDesktopWords(file, ids, random) {
  const product = readProductFile(file);
  for (const c of product.cards) {
    if ((c.attributes & 0x80) || !ids.has(c.id)) continue;
    const kind = random.below(4);
    if (kind === 0) c.attributes |= 0x80 | 0x40;
    else if (kind === 1) {
      c.back = random.word();
      c.attributes |= 0x40;
    }
  }
  if (random.chance(0.6)) {
    product.cards.push({attributes: 0x40, id: 0, time: 0x12345678, value: random.below(6),
                        front: random.word(), back: random.word()});
  }
  writeProductFile(file, product);
}

function liveDesktop(file) {
  return readProductFile(file).cards.filter((c) => !(c.attributes & 0x80));
}

function liveHandheld(file) {
  return handheldWords(file).map((r) => h.parseCardRecord(r.data));
}

async function recordScenario(t, seed) {
  const random = generator(seed);
  const env = h.makeEnvironment(t);
  const user = 'Ada Lovelace';
  const base = Math.floor(Date.UTC(2027, 2, 1, 8, 0) / 1000);
  h.ok(env.hotsync(['users', 'add', user]));
  h.ok(env.setupkit(['install', env.configFile]));
  const handheld = path.join(env.root, 'handheld');
  h.ok(env.hotsync(['handheld', 'init', env.arg(handheld), '--user', user]));
  const pdb = path.join(handheld, 'Words.pdb');
  const cards = [];
  for (let i = 0; i < 6; ++i) {
    cards.push({front: random.word(), back: random.word(), value: random.below(6),
                category: random.below(4), uid: 0x300001 + i});
  }
  h.writeVocabPdb(pdb, cards, h.localOf(base - 3600), 'Words');
  const dat = path.join(env.userDirectory(user), 'Words.dat');
  // A card file of this scenario's own (under Wine the registry that names
  // it is shared with the tests before).
  const cardFile = path.join(env.root, 'Dudozod', 'Vocab.kkt');
  fs.mkdirSync(path.dirname(cardFile), {recursive: true});
  h.writeCardFile(cardFile, [{front: 'Anfang', back: 'start', value: 1}]);
  h.setMtime(cardFile, base - 7200);
  env.setCardFile(cardFile);

  for (let round = 0; round <= ROUNDS; ++round) {
    const where = `records: seed ${seed}, round ${round}`;
    const now = base + round * 86400;
    if (round > 0) {
      // Each side edits its own part of the cards.
      const handheldIds = new Set();
      const desktopIds = new Set();
      const desktop = liveDesktop(dat);
      handheldWords(pdb).forEach((r, i) => {
        if (random.chance(0.5)) handheldIds.add(r.entry.uniqueId);
      });
      for (const c of desktop) {
        if (!handheldIds.has(c.id) && random.chance(0.5)) desktopIds.add(c.id);
      }
      editHandheldWords(pdb, handheldIds, random);
      editDesktopWords(dat, desktopIds, random);
    }
    // What both sides must hold: every live card of both, each once.
    const expected = new Map();
    if (round > 0) {
      for (const r of handheldWords(pdb)) expected.set('h' + r.entry.uniqueId, h.parseCardRecord(r.data));
      const handheldDirty = new Set(h.readPdb(pdb).records
          .filter((r) => r.entry.attributes.dirty).map((r) => r.entry.uniqueId));
      const handheldDeleted = new Set(h.readPdb(pdb).records
          .filter((r) => r.entry.attributes.delete).map((r) => r.entry.uniqueId));
      for (const c of readProductFile(dat).cards) {
        if (c.id === 0) {
          if (!(c.attributes & 0x80)) expected.set('d' + expected.size, c);
        } else if (c.attributes & 0x80) {
          expected.delete('h' + c.id);
        } else if ((c.attributes & 0x40) && !handheldDirty.has(c.id)) {
          expected.set('h' + c.id, c);
        } else if (!handheldDeleted.has(c.id) && !expected.has('h' + c.id)) {
          expected.set('h' + c.id, c);
        }
      }
    } else {
      handheldWords(pdb).forEach((r, i) => expected.set(i, h.parseCardRecord(r.data)));
    }
    env.env.HOTSYNC_NOW = String(now);
    let killed = '';
    if (KILLS && round > 0 && random.chance(0.5)) {
      const delay = 2 + random.below(60);
      await killedSync(env, env.arg(handheld), delay);
      killed = ` (after a HotSync killed at ${delay} ms)`;
    }
    const out = env.hotsync(['sync', '--handheld', env.arg(handheld)]);
    assert.equal(out.status, 0, where + killed + ':\n' + out.stdout + out.stderr);
    // A HotSync killed after the handheld took a new desktop card but before
    // the desktop file recorded the card's new ID leaves no way to tell the
    // two apart: the card may then be there twice, on both sides. Anything
    // else (a card lost, a deleted one back) is a fault.
    const once = (list) => (killed ? [...new Set(list)] : list);
    const want = once(sorted([...expected.values()]));
    const show = (side, cards) => `${where}${killed}: ${side}\n${out.stdout}` +
        `holds ${JSON.stringify(cards)}\nwants ${JSON.stringify(want)}`;
    const onHandheld = once(sorted(liveHandheld(pdb)));
    const onDesktop = once(sorted(liveDesktop(dat)));
    assert.deepEqual(sorted(liveHandheld(pdb)), sorted(liveDesktop(dat)),
                     show('both sides the same', sorted(liveHandheld(pdb))));
    assert.deepEqual(onHandheld, want, show('the handheld', onHandheld));
    assert.deepEqual(onDesktop, want, show('the desktop file', onDesktop));
  }
}

test('whole HotSyncs keep a record database as the model says', async (t) => {
  for (let i = 0; i < SCENARIOS; ++i) {
    const seed = FIRST_SEED + i;
    await t.test('seed ' + seed, async (st) => recordScenario(st, seed));
  }
});

test('whole HotSyncs keep the card database as the model says', async (t) => {
  for (let i = 0; i < SCENARIOS; ++i) {
    const seed = FIRST_SEED + i;
    await t.test('seed ' + seed, async (st) => scenario(st, seed));
  }
});
