// End-to-end: a person's HotSync day, driven through the programs.
//
// A HotSync user is created, the conduit is installed with setupkit and the
// product's configuration file, a handheld made by palm-pdb is synchronized
// with Dudozod's card file and a marked record file, a second HotSync finds
// nothing to do, a card changed on each side travels to the other, and a
// queued file lands on the handheld. Every step runs the programs as
// subprocesses on real files in a temporary folder.
//
// Environment: VV_SOURCE_DIR, VV_BINARY_DIR (set by CTest); VV_WINDOWS=1 runs
// the Windows build's programs through wine.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const h = require('./e2e_helpers');

// Handheld and HotSync times are local; the conduit's card-file time adds
// an hour to UTC, which is local time in this zone. Written the POSIX way,
// which the Windows C runtime reads as well.
process.env.TZ = 'CET-1';

const CARDS = [
  {category: 1, front: 'der Hund', back: 'the dog', value: 3},
  {category: 1, front: 'die Katze', back: 'the cat', value: 2},
  {category: 2, front: 'das Brot', back: 'the bread', value: 5},
  {category: 2, front: 'der Apfel', back: 'the apple', value: 1},
  {category: 3, front: 'gehen', back: 'to go\nto walk', value: 0},
  {category: 0, front: 'danke', back: 'thank you', value: 4},
];

const GRAMMAR = [
  {category: 0, front: 'der, die, das', back: 'the', value: 1},
  {category: 0, front: 'ein, eine', back: 'a, an', value: 0},
];

test('a HotSync user synchronizes cards, installs files, and syncs again', async (t) => {
  const env = h.makeEnvironment(t);
  const user = 'Ada Lovelace';
  // The clock of every HotSync is set, starting now: the conduit allows
  // five minutes after a HotSync before a change counts.
  const base = Math.floor(Date.now() / 1000);
  const at = (offset) => {
    env.env.HOTSYNC_NOW = String(base + offset);
  };
  const local = (offset) => h.localOf(base + offset);
  at(0);

  await t.test('users are created and listed', () => {
    h.ok(env.hotsync(['users', 'add', user]));
    const again = env.hotsync(['users', 'add', user]);
    assert.notEqual(again.status, 0, 'a second user of the same name is refused');
    const list = h.ok(env.hotsync(['users', 'list']));
    assert.match(list.stdout, /Ada Lovelace/);
    env.userDir = env.userDirectory(user);
    assert.ok(fs.existsSync(env.userDir), 'user directory ' + env.userDir);
  });

  await t.test('setupkit installs the conduit', () => {
    const out = h.ok(env.setupkit(['install', env.configFile]));
    assert.match(out.stdout, /Installation succeed/, out.stdout);
  });

  const handheld = path.join(env.root, 'handheld');
  const cardFile = path.join(env.root, 'Dudozod', 'Vocab.kkt');
  await t.test('a handheld, a card file and a marked record file are set up', () => {
    h.ok(env.hotsync(['handheld', 'init', env.arg(handheld), '--user', user]));
    // The handheld's cards, last changed on the first of December.
    h.writeVocabPdb(path.join(handheld, 'Vocab.pdb'), CARDS,
                    h.localDate(2026, 12, 1, 9, 30));
    // A second card database that the desktop has never seen.
    h.writeVocabPdb(path.join(handheld, 'Grammar.pdb'), GRAMMAR,
                    h.localDate(2026, 12, 2, 8, 0), 'Grammar');
    // The desktop changed a card since, on the tenth.
    const desktopCards = CARDS.map((c) => ({...c}));
    desktopCards[1].back = 'the cat\nthe tomcat';
    fs.mkdirSync(path.dirname(cardFile), {recursive: true});
    h.writeCardFile(cardFile, desktopCards);
    h.setMtime(cardFile, Date.UTC(2026, 11, 10, 12, 0) / 1000);
    env.setCardFile(cardFile);
    h.writeMarkedRecordFile(path.join(env.userDir, 'Phrases.dat'), [
      {category: 0, front: 'Guten Morgen!', back: 'Good morning!', value: 1},
      {category: 0, front: 'Danke sehr.', back: 'Thank you very much.', value: 0},
    ]);
    const queued = path.join(env.root, 'DatebookDB.pdb');
    fs.copyFileSync(path.join(__dirname, 'fixtures', 'DatebookDB.pdb'), queued);
    h.ok(env.hotsync(['queue', '--user', user, env.arg(queued)]));
    const q = h.ok(env.hotsync(['queue', '--user', user]));
    assert.match(q.stdout, /DatebookDB\.pdb/);
  });

  await t.test('the first HotSync copies the newer desktop cards to the handheld', () => {
    const out = h.ok(env.hotsync(['sync', '--handheld', env.arg(handheld)]));
    assert.match(out.stdout, /^Start VavavadEdadure$/m);
    assert.match(out.stdout, /^OK VavavadEdadure$/m);
    // Without a last HotSync both sides count as changed; the newer wins.
    assert.match(out.stdout, /Desktop seems to be newer/);
    const cards = h.readVocabPdb(path.join(handheld, 'Vocab.pdb'));
    assert.equal(cards.length, CARDS.length);
    assert.deepEqual(cards[1].back, 'the cat\nthe tomcat');
    // The marked record file became a handheld database.
    const phrases = h.readPdb(path.join(handheld, 'Phrases.pdb'));
    assert.equal(phrases.records.length, 2);
    assert.equal(phrases.header.creator, 'MInd');
    // The queued Date Book arrived and left the queue.
    const datebook = h.readPdb(path.join(handheld, 'DatebookDB.pdb'));
    assert.equal(datebook.header.creator, 'date');
    const q = h.ok(env.hotsync(['queue', '--user', user]));
    assert.doesNotMatch(q.stdout, /DatebookDB\.pdb/);
    // The log went to the user's HotSync.log as well.
    const log = h.ok(env.hotsync(['log', '--user', user]));
    assert.match(log.stdout, /OK VavavadEdadure/);
    // The handheld's other database came to the desktop.
    assert.deepEqual(h.readRecordFile(path.join(env.userDir, 'Grammar.dat'))
                         .map((c) => c.front), GRAMMAR.map((c) => c.front));
    // The mark asks for an installation at every HotSync; the desktop
    // program takes it off once the file is on the handheld.
    h.clearInstallMark(path.join(env.userDir, 'Phrases.dat'));
  });

  await t.test('a second HotSync is fast and changes nothing', () => {
    at(1000);
    const before = h.snapshot([handheld, env.userDir, path.dirname(cardFile)]);
    const out = h.ok(env.hotsync(['sync', '--handheld', env.arg(handheld), '-v']));
    assert.match(out.stdout, /Nothing to do/);
    assert.match(out.stdout, /SyncMode: 0/);
    assert.doesNotMatch(out.stdout, /SyncMode: [1-57]/);
    assert.doesNotMatch(out.stdout, /Install/);
    const after = h.snapshot([handheld, env.userDir, path.dirname(cardFile)]);
    // Backups are renewed from their desktop files at every HotSync.
    const noBackups = (snap) => Object.fromEntries(
        Object.entries(h.dataFiles(snap)).filter(([p]) => !p.endsWith('.BAK')));
    assert.deepEqual(noBackups(after), noBackups(before));
    const phrases = path.join(env.userDir, 'Phrases');
    assert.deepEqual(fs.readFileSync(phrases + '.BAK'), fs.readFileSync(phrases + '.dat'));
  });

  await t.test('a card changed on the handheld goes to the card file', () => {
    const file = path.join(handheld, 'Vocab.pdb');
    const cards = h.readVocabPdb(file);
    cards[3].back = 'the apple\nthe apple tree';
    // Changed after the last HotSync and its five minutes' grace.
    h.writeVocabPdb(file, cards, local(1500));
    // On the handheld a Grammar card is changed, one is deleted to the
    // archive and one is new: a fast sync brings each to Grammar.dat.
    const grammarFile = path.join(handheld, 'Grammar.pdb');
    const grammar = h.readVocabPdb(grammarFile);
    grammar[0].back = 'the (definite)';
    grammar[0].dirty = true;
    grammar[1].deleted = true;
    grammar[1].archive = true;
    grammar[1].dirty = true;
    grammar.push({category: 0, front: 'kein, keine', back: 'no, none', value: 2,
                  dirty: true, uid: 0x100010});
    h.writeVocabPdb(grammarFile, grammar, local(1500), 'Grammar');
    at(2000);
    {
      // A dry run first: the plan, with every real file as it was, times
      // included. On Windows the conduit finds the card file in the system
      // registry, which keeps naming the real one.
      const files = (dir) => {
        const out = {};
        const walk = (d) => {
          for (const name of fs.readdirSync(d).sort()) {
            const p = path.join(d, name);
            const st = fs.statSync(p);
            if (st.isDirectory()) walk(p);
            else out[p] = st.mtimeMs + ':' + fs.readFileSync(p).toString('hex');
          }
        };
        walk(dir);
        return out;
      };
      const before = files(env.root);
      const plan = h.ok(env.hotsync(['sync', '--dry-run', '--handheld', env.arg(handheld)]));
      assert.deepEqual(files(env.root), before);
      assert.match(plan.stdout, /Handheld was changed since last sync/);
      assert.doesNotMatch(plan.stdout + plan.stderr, /hotsync-dry-run/);
      // The locks the dry run holds are no files the HotSync would delete.
      assert.doesNotMatch(plan.stdout, /HotSync\.lock/);
      const card = env.arg(cardFile);
      assert.ok(plan.stdout.includes('Files it would write: \n'), plan.stdout);
      assert.ok(plan.stdout.includes('\n  ' + card + '\n'), plan.stdout);
      assert.ok(plan.stdout.includes('\n  ' + card + '.bak\n'), plan.stdout);
      assert.match(plan.stdout, /Exit status of the HotSync: 0\n/);
      assert.equal(h.ok(env.hotsync(['registry'])).stdout, card + '\n');
      // The handheld's Grammar records only lose their change marks, and the
      // one deleted to the archive goes.
      assert.ok(plan.stdout.includes(
          '  Grammar.pdb (Grammar): 0 records added, 0 changed, 1 deleted on ' +
          'the handheld\n'), plan.stdout);
      // The records each desktop file would gain, change and lose.
      const grammarDat = env.arg(path.join(env.userDir, 'Grammar.dat'));
      assert.ok(plan.stdout.includes(
          'Records on the desktop: \n' +
          '  ' + grammarDat + ': 1 record added, 1 changed, 1 deleted ' +
          '(2 records before, 2 after)\n'), plan.stdout);
      assert.ok(plan.stdout.includes(
          '\n  ' + card + ': 0 cards added, 1 changed, 0 deleted ' +
          '(6 cards before, 6 after)\n'), plan.stdout);
      assert.match(plan.stdout, /\.ARC: would be made with 1 record\n/);
    }
    const out = h.ok(env.hotsync(['sync', '--handheld', env.arg(handheld)]));
    assert.match(out.stdout, /Handheld was changed since last sync/);
    const desktop = h.readCardFile(cardFile);
    assert.equal(desktop[3].back, 'the apple\nthe apple tree');
    assert.equal(desktop[1].back, 'the cat\nthe tomcat');
    assert.ok(fs.existsSync(cardFile + '.bak'), 'previous version kept');
  });

  await t.test('a card changed in the card file goes to the handheld', () => {
    const cards = h.readCardFile(cardFile);
    cards[0].front = 'der Hund (m)';
    h.writeCardFile(cardFile, cards);
    // Later than the handheld's change and the last HotSync.
    h.setMtime(cardFile, base + 9000);
    at(3000);
    const out = h.ok(env.hotsync(['sync', '--handheld', env.arg(handheld)]));
    assert.match(out.stdout, /Desktop was changed since last sync/);
    const handheldCards = h.readVocabPdb(path.join(handheld, 'Vocab.pdb'));
    assert.equal(handheldCards[0].front, 'der Hund (m)');
    assert.equal(handheldCards[3].back, 'the apple\nthe apple tree');
  });

  await t.test('a file that is no Palm database is refused when queued', () => {
    at(4000);
    const bad = path.join(env.root, 'notes.pdb');
    fs.writeFileSync(bad, 'just some text, not a database\n');
    const refused = env.hotsync(['queue', '--user', user, env.arg(bad)]);
    assert.equal(refused.status, 1);
    assert.match(refused.stderr, /notes\.pdb is not queued: not a valid Palm database/);
    const q = h.ok(env.hotsync(['queue', '--user', user, '--list']));
    assert.doesNotMatch(q.stdout, /notes\.pdb/);
    // Nothing is left queued to fail the next HotSync.
    h.ok(env.hotsync(['sync', '--handheld', env.arg(handheld)]));
    assert.ok(!fs.existsSync(path.join(handheld, 'notes.pdb')));
  });

  await t.test('handhelds of strangers and missing handhelds are refused', () => {
    const missing = env.hotsync(['sync', '--handheld', env.arg(path.join(env.root, 'nowhere'))]);
    assert.notEqual(missing.status, 0);
    assert.match(missing.stderr, /nowhere/);
    const stranger = path.join(env.root, 'stranger');
    h.ok(env.hotsync(['handheld', 'init', env.arg(stranger), '--user', 'Bob']));
    h.writeVocabPdb(path.join(stranger, 'Vocab.pdb'), CARDS, local(4000));
    const before = h.snapshot([stranger, env.userDir, path.dirname(cardFile)]);
    const out = env.hotsync(['sync', '--handheld', env.arg(stranger)]);
    assert.notEqual(out.status, 0);
    assert.match(out.stderr, /Bob/);
    assert.deepEqual(h.snapshot([stranger, env.userDir, path.dirname(cardFile)]), before);
  });
});
