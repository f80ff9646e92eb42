// Helpers of the end-to-end tests: running the programs (natively or
// through wine), and reading and writing the files a person would touch:
// handheld databases (through palm-pdb), Dudozod card files, marked product
// record files.
'use strict';

const assert = require('node:assert/strict');
const crypto = require('node:crypto');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const {spawnSync} = require('node:child_process');

const SOURCE_DIR = process.env.VV_SOURCE_DIR || path.resolve(__dirname, '..', '..');
const BINARY_DIR = process.env.VV_BINARY_DIR || path.join(SOURCE_DIR, 'build');
const BIN = path.join(BINARY_DIR, 'bin');
const WINDOWS = process.env.VV_WINDOWS === '1';

const PDB_MODULES = path.join(SOURCE_DIR, 'tests', 'palm-pdb', 'node_modules');
const {RawPdbDatabase, RawPdbRecord} = require(path.join(PDB_MODULES, 'palm-pdb'));
const {SBuffer} = require(path.join(PDB_MODULES, 'serio'));
const iconv = require(path.join(PDB_MODULES, 'iconv-lite'));

const CATEGORIES = ['Unfiled', 'Animals', 'Food', 'Verbs'];
// Seconds since 1970 of the cards' own time value.
const CARD_TIME = Date.UTC(2026, 10, 20, 18, 0) / 1000;
const ENTRY = 838;

// A path as the programs of this build take it: the Windows build sees the
// Unix file system as drive Z:.
function programPath(p) {
  return WINDOWS ? 'Z:' + path.resolve(p).replace(/\//g, '\\') : p;
}

function unixPath(p) {
  if (!WINDOWS) return p;
  return p.replace(/^[zZ]:/, '').replace(/\\/g, '/');
}

// The Windows build's programs run in the build's own Wine prefix.
const WINE_RUN = path.join(SOURCE_DIR, 'cmake', 'wine-run');

function run(program, args, options) {
  const exe = path.join(BIN, WINDOWS ? program + '.exe' : program);
  const command = WINDOWS ? 'sh' : exe;
  const argv = WINDOWS ? [WINE_RUN, exe, ...args] : args;
  const result = spawnSync(command, argv, {
    cwd: options.cwd,
    env: options.env,
    encoding: 'latin1',
    timeout: 120000,
  });
  if (result.error) throw result.error;
  return {status: result.status, stdout: result.stdout.replace(/\r\n/g, '\n'),
          stderr: result.stderr.replace(/\r\n/g, '\n'), argv: [program, ...args]};
}

function ok(result) {
  assert.equal(result.status, 0,
               result.argv.join(' ') + ' failed:\n' + result.stdout + result.stderr);
  return result;
}

// The product's configuration file for this build: the one that names this
// build's conduit library.
function findConfigFile() {
  const dir = path.join(SOURCE_DIR, 'installer');
  const library = WINDOWS ? 'Zozeziv.dll' : 'Zozeziv.so';
  for (const name of fs.readdirSync(dir).sort()) {
    if (!name.endsWith('.cfg')) continue;
    const text = fs.readFileSync(path.join(dir, name), 'latin1');
    if (new RegExp('^DLL_INSTALL\\s*=\\s*' + library.replace('.', '\\.') + '\\s*$', 'm').test(text)) {
      return path.join(dir, name);
    }
  }
  throw new Error('no configuration file in installer/ names ' + library);
}

// A fresh folder with a HotSync home, a download folder holding the
// conduit library and the configuration file (where setupkit is run), and
// the programs' environment.
function makeEnvironment(t) {
  const root = fs.mkdtempSync(path.join(os.tmpdir(), 'hotsync-e2e-'));
  t.after(() => {
    if (!process.env.VV_KEEP_E2E) fs.rmSync(root, {recursive: true, force: true});
  });
  const home = path.join(root, 'home');
  const download = path.join(root, 'download');
  fs.mkdirSync(download);
  const library = WINDOWS ? 'Zozeziv.dll' : 'Zozeziv.so';
  fs.copyFileSync(path.join(BIN, library), path.join(download, library));
  const config = findConfigFile();
  fs.copyFileSync(config, path.join(download, path.basename(config)));
  const childEnv = {...process.env, HOTSYNC_HOME: programPath(home), TZ: process.env.TZ,
                    VV_BINARY_DIR: BINARY_DIR,
                    // The desktop code page: 1252 in both builds (Wine takes
                    // it from the locale).
                    HOTSYNC_ACP: '1252', LANG: 'en_US.UTF-8'};
  delete childEnv.LC_ALL;
  const env = {
    root, home, download,
    configFile: path.basename(config),
    env: childEnv,
    arg: programPath,
    hotsync(args) {
      return run('hotsync', args, {cwd: root, env: childEnv});
    },
    setupkit(args) {
      return run('setupkit', args, {cwd: download, env: childEnv});
    },
    userDirectory(user) {
      const list = ok(this.hotsync(['users', 'list'])).stdout;
      for (const line of list.split('\n')) {
        const [name, dir] = line.split('\t');
        if (name === user && dir) return unixPath(dir);
      }
      throw new Error('no directory for ' + user + ' in:\n' + list);
    },
    setCardFile(file) {
      if (WINDOWS) {
        const r = spawnSync('sh', [WINE_RUN, 'reg', 'add', 'HKLM\\Software\\Rorizuviz\\Dudozod', '/v',
                                     'Rudoze-DB', '/d', programPath(file), '/f', '/reg:32'],
                            {env: childEnv, encoding: 'latin1'});
        assert.equal(r.status, 0, 'wine reg add: ' + r.stdout + r.stderr);
      } else {
        ok(this.hotsync(['registry', '--card-file', file]));
      }
    },
  };
  return env;
}

// Seconds since 1970 of a local wall-clock time, as a handheld keeps it.
function localDate(y, mo, d, hh, mm) {
  return Date.UTC(y, mo - 1, d, hh, mm) / 1000;
}

// The local wall-clock time of a moment, as seconds since 1970.
function localOf(unixSeconds) {
  return unixSeconds - new Date(unixSeconds * 1000).getTimezoneOffset() * 60;
}

function setMtime(file, seconds) {
  fs.utimesSync(file, seconds, seconds);
}

function categoryArea(names) {
  const area = Buffer.alloc(276);
  names.forEach((name, i) => {
    iconv.encode(name, 'cp1252').copy(area, 2 + 16 * i, 0, 15);
    area[258 + i] = i;
  });
  area[274] = names.length - 1;
  return area;
}

function cardRecord(card) {
  const a = iconv.encode(card.front, 'cp1252');
  const b = iconv.encode(card.back, 'cp1252');
  const head = Buffer.alloc(7);
  head.writeUInt32BE(card.time !== undefined ? card.time : CARD_TIME, 0);
  head[4] = card.value;
  head[5] = a.length + 1;
  head[6] = b.length + 1;
  return Buffer.concat([head, a, Buffer.from([0]), b, Buffer.from([0, 0])]);
}

function parseCardRecord(data) {
  const l1 = data[5];
  const l2 = data[6];
  return {
    time: data.readUInt32BE(0),
    value: data[4],
    front: iconv.decode(data.subarray(7, 7 + l1 - 1), 'cp1252'),
    back: iconv.decode(data.subarray(7 + l1, 7 + l1 + l2 - 1), 'cp1252'),
  };
}

function readPdb(file) {
  return RawPdbDatabase.from(fs.readFileSync(file));
}

// Writes a card database ("Vocab" unless named); modified: local seconds.
function writeVocabPdb(file, cards, modified, name) {
  const db = new RawPdbDatabase();
  db.header.name = name || 'Vocab';
  db.header.type = 'DATA';
  db.header.creator = 'MInd';
  db.header.attributes.backup = true;
  db.header.creationDate.value = new Date(Date.UTC(2026, 10, 20, 18, 0));
  db.header.modificationDate.value = new Date(modified * 1000);
  db.appInfo = SBuffer.of(Buffer.concat([categoryArea(CATEGORIES), Buffer.alloc(16)]));
  cards.forEach((card, i) => {
    const r = new RawPdbRecord();
    r.data = cardRecord(card);
    r.entry.attributes.lowest4bits = card.category;
    r.entry.attributes.dirty = !!card.dirty;
    // A deleted record keeps no category; archive marks one to be kept on
    // the desktop.
    if (card.deleted) {
      r.entry.attributes.delete = true;
      r.entry.attributes.archive = !!card.archive;
    }
    r.entry.uniqueId = card.uid || 0x100001 + i;
    db.records.push(r);
  });
  fs.mkdirSync(path.dirname(file), {recursive: true});
  fs.writeFileSync(file, db.serialize());
}

function readVocabPdb(file) {
  return readPdb(file).records.map((r) => ({
    ...parseCardRecord(r.data),
    category: r.entry.attributes.lowest4bits,
    uid: r.entry.uniqueId,
  }));
}

function textField(raw, size) {
  const field = Buffer.alloc(size + 1);
  const n = Math.min(raw.length, size);
  field[0] = n;
  raw.copy(field, 1, 0, n);
  return field;
}

function cardText(text) {
  return iconv.encode(text.replace(/\r?\n/g, '\r\n'), 'cp1252');
}

// Dudozod's card file: a header entry, then one 838-byte entry per card.
function writeCardFile(file, cards) {
  const header = Buffer.alloc(ENTRY);
  textField(Buffer.concat([Buffer.from([0xff]),
                           iconv.encode(' Diesen Eintrag NICHT löschen! ', 'cp1252')]), 255)
      .copy(header, 0);
  textField(Buffer.from('Times New Roman\xffTimes New Roman', 'latin1'), 255).copy(header, 256);
  const entries = [header];
  for (const card of cards) {
    const e = Buffer.alloc(ENTRY);
    textField(cardText(card.front), 255).copy(e, 0);
    textField(cardText(card.back), 255).copy(e, 256);
    textField(cardText(card.note || ''), 255).copy(e, 512);
    e.writeUInt32LE(card.value, 768);
    entries.push(e);
  }
  fs.writeFileSync(file, Buffer.concat(entries));
}

function readCardFile(file) {
  const data = fs.readFileSync(file);
  const cards = [];
  const text = (off) => iconv.decode(data.subarray(off + 1, off + 1 + data[off]), 'cp1252')
      .replace(/\r/g, '');
  for (let off = ENTRY; off + ENTRY <= data.length; off += ENTRY) {
    cards.push({front: text(off), back: text(off + 256), note: text(off + 512),
                value: data.readUInt32LE(off + 768), category: 0});
  }
  return cards;
}

// A product record file whose first byte marks it for installation.
function writeMarkedRecordFile(file, cards) {
  const parts = [];
  const count = Buffer.alloc(4);
  count.writeUInt32BE((0x80000000 | cards.length) >>> 0);
  parts.push(count);
  cards.forEach((card, i) => {
    const w = Buffer.alloc(4);
    w.writeUInt32BE(((card.category << 24) | (0x200001 + i)) >>> 0);
    parts.push(w);
  });
  parts.push(categoryArea(['Unfiled', 'Greetings']), Buffer.alloc(16));
  for (const card of cards) {
    const head = Buffer.alloc(5);
    head.writeUInt32BE(CARD_TIME, 0);
    head[4] = card.value;
    parts.push(head);
    for (const text of [card.front, card.back]) {
      const t = Buffer.from(text, 'utf8');
      const l = Buffer.alloc(2);
      l.writeUInt16BE(t.length);
      parts.push(l, t);
    }
  }
  fs.mkdirSync(path.dirname(file), {recursive: true});
  fs.writeFileSync(file, Buffer.concat(parts));
}

// The cards of a product record file.
function readRecordFile(file) {
  const data = fs.readFileSync(file);
  const count = data.readUInt32BE(0) & 0x7fffffff;
  let pos = 4 + 4 * count + 276 + 16;
  const cards = [];
  for (let i = 0; i < count; ++i) {
    const card = {value: data[pos + 4]};
    pos += 5;
    for (const key of ['front', 'back']) {
      const n = data.readUInt16BE(pos);
      card[key] = data.subarray(pos + 2, pos + 2 + n).toString('utf8');
      pos += 2 + n;
    }
    cards.push(card);
  }
  return cards;
}

function clearInstallMark(file) {
  const data = fs.readFileSync(file);
  data[0] &= 0x7f;
  fs.writeFileSync(file, data);
}

// Relative path -> SHA-256 of every file below the folders.
function snapshot(dirs) {
  const out = {};
  for (const dir of dirs) {
    const walk = (d) => {
      if (!fs.existsSync(d)) return;
      for (const name of fs.readdirSync(d).sort()) {
        const p = path.join(d, name);
        if (fs.statSync(p).isDirectory()) walk(p);
        else out[p] = crypto.createHash('sha256').update(fs.readFileSync(p)).digest('hex');
      }
    };
    walk(dir);
  }
  return out;
}

// The data files of a snapshot (the databases and desktop files, not logs
// or the handheld's record of its last HotSync).
function dataFiles(snap) {
  const out = {};
  for (const [p, sum] of Object.entries(snap)) {
    if (/\.(pdb|prc|dat|kkt|bak|BAK|ARC)$/.test(p)) out[p] = sum;
  }
  return out;
}

module.exports = {
  SOURCE_DIR, BINARY_DIR, WINDOWS, run, ok, makeEnvironment, programPath, unixPath,
  localDate, localOf, setMtime, readPdb, writeVocabPdb, readVocabPdb, writeCardFile,
  readCardFile, writeMarkedRecordFile, readRecordFile, clearInstallMark, snapshot, dataFiles,
  cardRecord, parseCardRecord, RawPdbRecord,
};
