// End-to-end: a handheld as it really is. Beside its card databases it
// holds the flash-card application itself, a resource database with the
// conduit's creator ID (a real application file given that creator); a
// HotSync synchronizes every card database and leaves the application alone.
//
// Environment: VV_SOURCE_DIR, VV_BINARY_DIR (set by CTest); VV_WINDOWS=1 runs
// the Windows build's programs through wine.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const h = require('./e2e_helpers');

process.env.TZ = 'CET-1';

const CARDS = [
  {category: 1, front: 'der Hund', back: 'the dog', value: 3},
  {category: 2, front: 'das Brot', back: 'the bread', value: 5},
];
const WORDS = [
  {category: 0, front: 'der, die, das', back: 'the', value: 1},
  {category: 0, front: 'ein, eine', back: 'a, an', value: 0},
];

test('the application on the handheld leaves every card database to synchronize', (t) => {
  const env = h.makeEnvironment(t);
  env.env.HOTSYNC_NOW = String(Math.floor(Date.now() / 1000));
  h.ok(env.hotsync(['users', 'add', 'Ada']));
  const userDir = env.userDirectory('Ada');
  h.ok(env.setupkit(['install', env.configFile]));
  const handheld = path.join(env.root, 'handheld');
  h.ok(env.hotsync(['handheld', 'init', env.arg(handheld), '--user', 'Ada']));
  // The application sorts before the card databases.
  const app = fs.readFileSync(path.join(__dirname, 'fixtures', 'OnBoard.prc'));
  app.write('MInd', 64, 'latin1');
  fs.writeFileSync(path.join(handheld, 'Application.prc'), app);
  h.writeVocabPdb(path.join(handheld, 'Vocab.pdb'), CARDS, h.localDate(2026, 12, 1, 9, 30));
  h.writeVocabPdb(path.join(handheld, 'Grammar.pdb'), WORDS, h.localDate(2026, 12, 2, 8, 0),
                  'Grammar');
  const cardFile = path.join(env.root, 'Dudozod', 'Vocab.kkt');
  fs.mkdirSync(path.dirname(cardFile), {recursive: true});
  h.writeCardFile(cardFile, CARDS);
  h.setMtime(cardFile, Date.UTC(2026, 10, 25, 12, 0) / 1000);
  env.setCardFile(cardFile);

  const out = h.ok(env.hotsync(['sync', '--handheld', env.arg(handheld)]));
  assert.match(out.stdout, /^OK VavavadEdadure$/m);
  // The conduit never hears of the application.
  assert.doesNotMatch(out.stdout, /OnBoard/);
  assert.deepEqual(fs.readFileSync(path.join(handheld, 'Application.prc')), app);
  assert.ok(!fs.readdirSync(userDir).some((f) => /onboard/i.test(f)),
            fs.readdirSync(userDir).join(' '));
  assert.deepEqual(h.readRecordFile(path.join(userDir, 'Grammar.dat')).map((c) => c.front),
                   WORDS.map((c) => c.front));
  assert.deepEqual(h.readCardFile(cardFile).map((c) => c.front), CARDS.map((c) => c.front));
});
