// End-to-end: a HotSync that stops after the handheld kept its side of a
// change and before the desktop did (a desktop save that fails, a kill),
// then one clean HotSync: both sides hold the change. The real conduit,
// setupkit and hotsync programs run as subprocesses on real files.
//
// Environment: VV_SOURCE_DIR, VV_BINARY_DIR (set by CTest); VV_WINDOWS=1 runs
// the Windows build's programs through wine.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const {spawn, spawnSync} = require('node:child_process');
const h = require('./e2e_helpers');

process.env.TZ = 'CET-1';

const WORDS = [
  {category: 0, front: 'der, die, das', back: 'the', value: 1},
  {category: 0, front: 'ein, eine', back: 'a, an', value: 0},
  {category: 0, front: 'und', back: 'and', value: 2},
];

// A user with the conduit installed and a handheld whose card database has
// been synchronized twice (the second time fast), so that the handheld
// names this desktop as its last.
function synchronizedWorld(t) {
  const env = h.makeEnvironment(t);
  const user = 'Ada';
  const base = Math.floor(Date.now() / 1000);
  env.at = (offset) => { env.env.HOTSYNC_NOW = String(base + offset); };
  env.local = (offset) => h.localOf(base + offset);
  env.at(0);
  h.ok(env.hotsync(['users', 'add', user]));
  env.userDir = env.userDirectory(user);
  h.ok(env.setupkit(['install', env.configFile]));
  env.handheld = path.join(env.root, 'handheld');
  h.ok(env.hotsync(['handheld', 'init', env.arg(env.handheld), '--user', user]));
  env.pdb = path.join(env.handheld, 'Grammar.pdb');
  h.writeVocabPdb(env.pdb, WORDS, h.localDate(2026, 12, 2, 8, 0), 'Grammar');
  // The conduit's own card file (the Windows build's registry is shared by
  // the tests of its Wine prefix: it must name this one).
  const cardFile = path.join(env.root, 'Dudozod', 'Vocab.kkt');
  fs.mkdirSync(path.dirname(cardFile), {recursive: true});
  h.writeCardFile(cardFile, [{front: 'ja', back: 'yes', value: 0}]);
  h.setMtime(cardFile, Date.UTC(2026, 10, 25, 12, 0) / 1000);
  env.setCardFile(cardFile);
  env.dat = path.join(env.userDir, 'Grammar.dat');
  env.sync = () => env.hotsync(['sync', '--handheld', env.arg(env.handheld), '-v']);
  h.ok(env.sync());
  env.at(1000);
  const second = h.ok(env.sync());
  assert.match(second.stdout, /SyncMode: 0/);
  assert.deepEqual(h.readRecordFile(env.dat).map((c) => c.back), WORDS.map((c) => c.back));
  return env;
}

// A card changed on the handheld since the last HotSync.
function changeOnTheHandheld(env) {
  const cards = h.readVocabPdb(env.pdb);
  cards[1].back = 'a, an (indefinite)';
  cards[1].dirty = true;
  h.writeVocabPdb(env.pdb, cards, env.local(1500), 'Grammar');
}

function handheldChangeKept(env) {
  return h.readPdb(env.pdb).records.every((r) => !r.entry.attributes.dirty);
}

function expectBothSidesHoldTheChange(env) {
  assert.equal(h.readVocabPdb(env.pdb)[1].back, 'a, an (indefinite)');
  assert.equal(h.readRecordFile(env.dat)[1].back, 'a, an (indefinite)');
}

test('a desktop save that fails is repaired by the next HotSync', (t) => {
  const env = synchronizedWorld(t);
  changeOnTheHandheld(env);
  // The desktop's new file cannot be made where the save writes it.
  const blocked = env.dat + '.new';
  fs.mkdirSync(blocked);
  env.at(2000);
  const failed = env.sync();
  assert.notEqual(failed.status, 0, failed.stdout + failed.stderr);
  assert.ok(handheldChangeKept(env), 'the handheld kept its side first');
  assert.notEqual(h.readRecordFile(env.dat)[1].back, 'a, an (indefinite)');
  fs.rmdirSync(blocked);

  env.at(3000);
  const repaired = h.ok(env.sync());
  assert.match(repaired.stdout, /The last HotSync .*did not complete: slow sync/);
  assert.match(repaired.stdout, /SyncMode: 1/);
  expectBothSidesHoldTheChange(env);
  env.at(4000);
  assert.match(h.ok(env.sync()).stdout, /SyncMode: 0/);
});

// A kill between the two saves: the desktop's save waits on a pipe in its
// new file's place, which nobody reads, and the process is killed there.
test('a HotSync killed between the handheld save and the desktop save is repaired',
     {skip: h.WINDOWS && 'a pipe does not stop a save under wine'}, async (t) => {
  const env = synchronizedWorld(t);
  changeOnTheHandheld(env);
  const pipe = env.dat + '.new';
  assert.equal(spawnSync('mkfifo', [pipe]).status, 0, 'mkfifo');
  env.at(2000);
  const child = spawn(path.join(h.BINARY_DIR, 'bin', 'hotsync'),
                      ['sync', '--handheld', env.handheld], {cwd: env.root, env: env.env,
                                                             stdio: 'ignore'});
  const ended = new Promise((resolve) => child.on('exit', (code, signal) => resolve(signal)));
  let exited = false;
  child.on('exit', () => { exited = true; });
  // Not a measure of speed: only a guard against waiting for ever when the
  // HotSync stops somewhere else.
  const giveUp = Date.now() + 120000;
  while (!handheldChangeKept(env) && !exited && Date.now() < giveUp) {
    await new Promise((resolve) => setTimeout(resolve, 20));
  }
  assert.ok(!exited, 'the HotSync ended before its desktop save');
  assert.ok(handheldChangeKept(env), 'the handheld never kept its side');
  child.kill('SIGKILL');
  assert.equal(await ended, 'SIGKILL');
  fs.unlinkSync(pipe);
  assert.notEqual(h.readRecordFile(env.dat)[1].back, 'a, an (indefinite)');

  env.at(3000);
  const repaired = h.ok(env.sync());
  assert.match(repaired.stdout, /did not complete: slow sync/);
  expectBothSidesHoldTheChange(env);
});

// SIGINT while the desktop save waits (on a pipe in its new file's place,
// read once the signal is sent): the HotSync stops at its next call to the
// handheld, says so in its log and HotSync.log, exits 130, and the next
// clean HotSync repairs the difference.
test('an interrupted HotSync stops, says so, and is repaired by the next one',
     {skip: h.WINDOWS && 'a pipe does not stop a save under wine'}, async (t) => {
  const env = synchronizedWorld(t);
  changeOnTheHandheld(env);
  const pipe = env.dat + '.new';
  assert.equal(spawnSync('mkfifo', [pipe]).status, 0, 'mkfifo');
  env.at(2000);
  const child = spawn(path.join(h.BINARY_DIR, 'bin', 'hotsync'),
                      ['sync', '--handheld', env.handheld], {cwd: env.root, env: env.env});
  let stdout = '';
  child.stdout.on('data', (chunk) => { stdout += chunk; });
  const ended = new Promise((resolve) => child.on('exit', (code, signal) => resolve({code, signal})));
  let exited = false;
  child.on('exit', () => { exited = true; });
  // Not a measure of speed: only a guard against waiting for ever.
  const giveUp = Date.now() + 120000;
  while (!handheldChangeKept(env) && !exited && Date.now() < giveUp) {
    await new Promise((resolve) => setTimeout(resolve, 20));
  }
  assert.ok(!exited && handheldChangeKept(env), 'the HotSync did not reach its desktop save');
  child.kill('SIGINT');
  // The save goes on once someone reads what it writes.
  fs.createReadStream(pipe).resume();
  const {code, signal} = await ended;
  assert.equal(signal, null);
  assert.equal(code, 130, stdout);
  assert.match(stdout, /HotSync interrupted/);
  assert.doesNotMatch(stdout, /HotSync completed/);
  assert.match(fs.readFileSync(path.join(env.userDir, 'HotSync.log'), 'latin1'),
               /HotSync interrupted/);
  fs.rmSync(pipe, {force: true});
  assert.notEqual(h.readRecordFile(env.dat)[1].back, 'a, an (indefinite)');

  env.at(3000);
  const repaired = h.ok(env.sync());
  assert.match(repaired.stdout, /did not complete: slow sync/);
  expectBothSidesHoldTheChange(env);
});
